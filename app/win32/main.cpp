// SPDX-License-Identifier: MIT
// A first window over the Win32 controls, until the form stands on them.
#include "comparefiles.h"
#include "difftable.h"
#include "win32controls.h"
#include "widename.h"

#include <memory>
#include <shellapi.h>
#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(Utf8Name(argv[i]));
    LocalFree(argv);
    TWinForm form;
    if (!form.Create("Quorvel v.1.1", 192, 108, 570, 388))
        return 0;
    HWND w = form.Handle();
    TWinButton break2(form, w, "Break", false);
    break2.SetBounds(435, 354, 56, 22);
    TWinButton ok(form, w, "OK", true);
    ok.SetBounds(495, 354, 65, 22);
    ok.SetEnabled(false);
    TWinPanel panel(form, w);
    panel.SetBounds(13, 376, 418, 10);
    TWinProgressBar bar(form, panel.Handle());
    bar.SetBounds(10, 1, 399, 8);
    TWinLabel label2(form, w, "Number of differences :");
    label2.SetBounds(5, 354, 0, 0);
    label2.FitToText();
    TWinLabel label1(form, w, "0");
    label1.SetBounds(117, 354, 0, 0);
    label1.FitToText();
    TWinSpeedButton save1(form, w, "Save (&Hex)");
    save1.SetBounds(280, 353, 61, 22);
    save1.SetLook(RGB(0, 0, 255), 12);
    TWinSpeedButton save2(form, w, "Save (&Dec)");
    save2.SetBounds(350, 353, 61, 22);
    save2.SetLook(RGB(0, 0, 255), 12);
    if (args.size() < 2) {
        WinMessageBox(w, "Ostrzeżenie", args.empty()
            ? "Jako parametr programu podaj nazwy plików do porównania!"
            : "Żeby porównywać potrzebne są co najmniej DWA pliki!", true);
        return 0;
    }
    TCFiles files(static_cast<std::int32_t>(args.size()));
    std::vector<std::unique_ptr<TWinLabel>> labels;
    std::vector<std::unique_ptr<TWinList>> lists;
    for (std::int32_t c = 0; c <= files.Count(); ++c) {
        files.SetCaption(c, c == 0 ? "OFFSET" : args[c - 1]);
        labels.push_back(std::make_unique<TWinLabel>(form, w, files.Caption(c)));
        labels.back()->SetBounds(0, 5, 0, 0);
        labels.back()->FitToText();
        lists.push_back(std::make_unique<TWinList>(form, w));
        lists.back()->SetBounds(c == 0 ? 0 : 208 + 177 * (c - 1), 25, c == 0 ? 200 : 177, 388 - 68);
        lists.back()->RowText = [&files, c](std::int64_t row) { return files.Row(c, row); };
    }
    for (std::int32_t c = 0; c <= files.Count(); ++c) {
        lists[c]->OnSelect = [&lists, c] {
            for (auto& other : lists)
                if (other.get() != lists[c].get()) {
                    other->SetSelected(lists[c]->Selected());
                    other->SetTopRow(lists[c]->TopRow());
                }
        };
    }
    std::int16_t bytes[16] = {};
    for (int r = 0; r < 32735; ++r) {
        for (std::int32_t c = 0; c < files.Count(); ++c)
            bytes[c] = static_cast<std::int16_t>((r + c * 7) & 0xFF);
        files.AppendRow(static_cast<std::uint64_t>(r) * 3, bytes);
    }
    for (auto& list : lists)
        list->SetRowCount(files.CompleteRows());
    label1.SetText(std::to_string(files.CompleteRows()));
    label1.FitToText();
    save1.OnClick = [&] { WinSaveFileName(w, "Save Differences File", ""); };
    break2.OnClick = [&] { break2.SetEnabled(false); ok.SetEnabled(true); panel.SetVisible(false); };
    ok.OnClick = [&] { form.Close(); };
    form.OnCloseQuery = [&] { return ok.Enabled(); };
    form.SetLeastSize(400, 350);
    form.StartTimer(2, 1, [&] { form.StopTimer(2); form.MakeSizeable(); });
    bar.SetMaximum(10);
    bar.SetPosition(4);
    form.Show();
    break2.SetFocus();
    return form.Run();
}
