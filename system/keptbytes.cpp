// SPDX-License-Identifier: MIT
// Updating a file in place, its old bytes kept aside: the same steps on every system.

#include "keptbytes.h"

#include "output.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

bool Failed(std::string& reason)
{
    reason = std::strerror(errno);
    return false;
}

// Copies the whole of the first descriptor over the second, both from their start, then cuts
// the second to that length and syncs it.
bool CopyOver(int from, int to, std::string& reason)
{
    std::vector<char> buffer(1 << 16);
    if (!Rewind(from) || !Rewind(to))
        return Failed(reason);
    std::int64_t at = 0;
    for (;;) {
        const long got = ReadSome(from, buffer.data(), buffer.size());
        if (got < 0)
            return Failed(reason);
        if (got == 0)
            break;
        if (!WriteAllTo(to, std::string_view(buffer.data(), static_cast<std::size_t>(got))))
            return Failed(reason);
        at += got;
    }
    return CutAndSync(to, at) || Failed(reason);
}

} // namespace

int NamelessElsewhere(std::string& reason)
{
    std::string folder;
    int error = 0;
    std::FILE* file = OpenNamelessFile(folder, error);
    if (file == nullptr) {
        reason = std::strerror(error);
        return -1;
    }
    const int descriptor = DescriptorOfItsOwn(file);
    if (descriptor < 0)
        Failed(reason);
    std::fclose(file);
    return descriptor;
}

bool TKeptBytes::Keep(const std::string& name, std::string& reason)
{
    Close();
    Target = OpenToUpdate(name);
    if (Target < 0)
        return Failed(reason);
    Kept = NamelessElsewhere(reason);
    return Kept >= 0 && CopyOver(Target, Kept, reason);
}

bool TKeptBytes::WriteOver(int from, std::string& reason)
{
    return CopyOver(from, Target, reason);
}

bool TKeptBytes::PutBack(std::string& reason)
{
    return CopyOver(Kept, Target, reason);
}

void TKeptBytes::Close()
{
    CloseDescriptor(Target);
    CloseDescriptor(Kept);
    Target = Kept = -1;
}
