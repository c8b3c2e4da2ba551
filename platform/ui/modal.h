// Modal results and close actions shared by windows, message boxes and the grid.
#pragma once

namespace ui {

// The values a modal window or message box ends with; Yes is 6, as callers compare it.
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

// What a close handler decides: None keeps the window open.
enum class CloseAction { None, Hide, Free, Minimize };

} // namespace ui
