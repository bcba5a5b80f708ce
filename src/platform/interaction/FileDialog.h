#pragma once
// The file dialog (the common dialog control's file-open dialog): a service that the user interface
// provides (a QFileDialog), with a scripted twin for tests. Paths go in and come out in stored Windows form
// ("c:\data\Download.mdb").

#include "platform/interaction/WindowHandle.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel::platform {

// Flags of the file-open dialog that the stand-in honours.
inline constexpr std::int32_t cdlOFNNoChangeDir = 0x8;
inline constexpr std::int32_t cdlOFNFileMustExist = 0x1000;

struct FileOpenRequest {
    std::string title;
    std::string fileName;   // proposed name
    std::string initialDir; // stored form; empty: the current folder
    std::string filter;     // "Description|pattern|Description|pattern..."
    std::int32_t filterIndex = 1;
    std::int32_t flags = 0;
};

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // The chosen file's full path in stored form; nullopt when the operator cancelled.
    virtual std::optional<std::string> showOpen(const FileOpenRequest& request, WindowHandle parent) = 0;
};

// Test double: records every request and answers from a queue (cancel when it is empty).
class ScriptedFileDialog final : public FileDialogService {
public:
    std::optional<std::string> showOpen(const FileOpenRequest& request, WindowHandle parent) override;
    void pickNext(std::string path) { answers_.emplace_back(std::move(path)); }
    void cancelNext() { answers_.emplace_back(std::nullopt); }
    const std::vector<FileOpenRequest>& requests() const { return requests_; }

private:
    std::vector<FileOpenRequest> requests_;
    std::deque<std::optional<std::string>> answers_;
};

// The common dialog control, as far as the file-open dialog goes.
class CommonDialog {
public:
    std::string DialogTitle;
    bool CancelError = false;
    std::string FileName;
    std::string InitDir;
    std::string Filter;
    std::int32_t FilterIndex = 0;
    std::int32_t Flags = 0;
    // The chosen file's name without its folder; set by ShowOpen.
    std::string FileTitle;

    // Shows the dialog. Cancelled: raises error 32755 when CancelError is set, else leaves FileName empty.
    void ShowOpen(WindowHandle parent = nullptr);
};

} // namespace varnel::platform
