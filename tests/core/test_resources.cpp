// SPDX-License-Identifier: MIT
// The resources a Windows program carries, read back from the built files the way Windows reads
// them: the version information, the manifest (loaded into an activation context, as at start)
// and the icon. This test program carries the window program's resources itself, so that their
// extra parts are checked before any window program uses them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifndef UNICODE
#define UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

std::wstring Wide(const std::string& text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
    wide.resize(static_cast<std::size_t>(n - 1));
    return wide;
}

std::wstring ThisProgram()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// quorvel-report.exe beside this program (ctest runs both from the build's one bin folder).
std::wstring ReportProgram()
{
    std::wstring path = ThisProgram();
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"quorvel-report.exe";
}

struct TProgram {
    std::wstring Path;
    std::wstring Name;
    bool Window;
};

const TProgram Programs[] = {
    {ReportProgram(), L"quorvel-report", false},
    {ThisProgram(), L"resources_tests", true},
};

// One string of the version information, or "(none)".
std::wstring VersionString(const std::vector<char>& info, const wchar_t* name)
{
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0)
        return L"(none)";
    return static_cast<const wchar_t*>(value);
}

// The resource of the given type and id in a program file, as bytes ("" when it has none).
std::string ResourceOf(const std::wstring& path, LPCWSTR type, LPCWSTR id)
{
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr)
        return {};
    std::string bytes;
    if (HRSRC found = FindResourceW(module, id, type)) {
        const void* data = LockResource(LoadResource(module, found));
        bytes.assign(static_cast<const char*>(data), SizeofResource(module, found));
    }
    FreeLibrary(module);
    return bytes;
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

TEST(Resources, VersionInformationIsTheProjectVersion)
{
    // "1.1" gives 1.1.0.0 in the fixed part.
    unsigned major = 0, minor = 0;
    ASSERT_EQ(std::sscanf(QUORVEL_VERSION, "%u.%u", &major, &minor), 2);
    for (const TProgram& program : Programs) {
        SCOPED_TRACE(std::string(program.Name.begin(), program.Name.end()));
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(program.Path.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version information, error " << GetLastError();
        std::vector<char> info(size);
        ASSERT_TRUE(GetFileVersionInfoW(program.Path.c_str(), 0, size, info.data()));

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(minor, major));
        EXPECT_EQ(fixed->dwFileVersionLS, 0u);
        EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(minor, major));
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

        EXPECT_EQ(VersionString(info, L"FileVersion"), Wide(QUORVEL_VERSION));
        EXPECT_EQ(VersionString(info, L"ProductVersion"), Wide(QUORVEL_VERSION));
        EXPECT_EQ(VersionString(info, L"ProductName"), L"Quorvel");
        EXPECT_EQ(VersionString(info, L"OriginalFilename"), program.Name + L".exe");
    }
}

TEST(Resources, ManifestLoadsAndAsksForWhatTheProgramNeeds)
{
    for (const TProgram& program : Programs) {
        SCOPED_TRACE(std::string(program.Name.begin(), program.Name.end()));
        const std::string manifest =
            ResourceOf(program.Path, RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID);
        ASSERT_FALSE(manifest.empty()) << "no manifest";
        EXPECT_TRUE(Contains(manifest, ">true</longPathAware>"));
        EXPECT_TRUE(Contains(manifest, "level=\"asInvoker\""));
        EXPECT_EQ(Contains(manifest, "Microsoft.Windows.Common-Controls"), program.Window);
        EXPECT_EQ(Contains(manifest, ">PerMonitorV2, PerMonitor</dpiAwareness>"), program.Window);

        // The loader parses it into an activation context; a manifest it cannot read would stop
        // the program from starting at all.
        ACTCTXW context{};
        context.cbSize = sizeof context;
        context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        context.lpSource = program.Path.c_str();
        context.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
        HANDLE handle = CreateActCtxW(&context);
        EXPECT_NE(handle, INVALID_HANDLE_VALUE)
            << "the manifest does not load, error " << GetLastError();
        if (handle != INVALID_HANDLE_VALUE)
            ReleaseActCtx(handle);
    }
}

TEST(Resources, IconHoldsTheSmallAndLargeSizes)
{
    // An icon group: a header of three WORDs, then 14 bytes per image, its width first (0: 256).
    for (const TProgram& program : Programs) {
        SCOPED_TRACE(std::string(program.Name.begin(), program.Name.end()));
        const std::string group = ResourceOf(program.Path, RT_GROUP_ICON, MAKEINTRESOURCEW(1));
        ASSERT_GE(group.size(), 6u) << "no icon";
        WORD count = 0;
        std::memcpy(&count, group.data() + 4, sizeof count);
        ASSERT_EQ(group.size(), 6u + 14u * count);
        std::vector<int> widths;
        for (WORD i = 0; i < count; ++i) {
            const int width = static_cast<unsigned char>(group[6 + 14 * i]);
            widths.push_back(width == 0 ? 256 : width);
        }
        for (const int want : {16, 32, 48, 256})
            EXPECT_NE(std::find(widths.begin(), widths.end(), want), widths.end())
                << "no " << want << " x " << want << " image";
    }
}

} // namespace
