// The single path for message boxes. Captions and button texts follow the main
// language dispatcher. Tests install a DialogScript that records and answers boxes.
#pragma once

#include "platform/ui/modal.h"

#include <QString>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace ui {

enum class BoxKind { Warning, Information, Confirmation, Error };
enum class BoxButtons { Ok, YesNo, YesNoCancel };
enum class BoxButton { Yes, No, Ok, Cancel };

struct Box {
    BoxKind kind;
    BoxButtons buttons;
    QString caption;
    QString text;
};

class Dialogs {
public:
    static void Warning(const QString& text);      // refusal, OK
    static void Information(const QString& text);  // outcome, OK
    static void Error(const QString& text);        // error, OK
    static int Confirm(const QString& text);       // mrYes or mrNo
    static int ConfirmCancel(const QString& text); // mrYes, mrNo or mrCancel

    static void Warning(const std::string& text) { Warning(QString::fromStdString(text)); }
    static void Information(const std::string& text) { Information(QString::fromStdString(text)); }
    static void Error(const std::string& text) { Error(QString::fromStdString(text)); }
    static int Confirm(const std::string& text) { return Confirm(QString::fromStdString(text)); }
    static int ConfirmCancel(const std::string& text) { return ConfirmCancel(QString::fromStdString(text)); }
    static void Warning(const char* text) { Warning(QString::fromUtf8(text)); }
    static void Information(const char* text) { Information(QString::fromUtf8(text)); }
    static void Error(const char* text) { Error(QString::fromUtf8(text)); }
    static int Confirm(const char* text) { return Confirm(QString::fromUtf8(text)); }
    static int ConfirmCancel(const char* text) { return ConfirmCancel(QString::fromUtf8(text)); }

    static int Show(BoxKind kind, BoxButtons buttons, const QString& text);
    static QString Caption(BoxKind kind, int language);
    // A button's text in `language`; an installed toolkit translation has the last word.
    static QString ButtonText(BoxButton button, int language);

    // Replaces the real message boxes; returns the previous driver.
    using Driver = std::function<int(const Box&)>;
    static Driver SetDriver(Driver driver);
};

// Installed for its lifetime: records every box and answers it from the queue of
// answers; one-button boxes need no answer (OK). A question with no answer left is
// answered with its last button (No or Cancel) and counted in Unanswered().
class DialogScript {
public:
    explicit DialogScript(std::vector<int> answers = {});
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    void Answer(int result) { answers_.push_back(result); }
    const std::vector<Box>& Boxes() const { return boxes_; }
    QStringList Texts() const;
    int Unanswered() const { return unanswered_; }
    void Clear() { boxes_.clear(); }

private:
    std::deque<int> answers_;
    std::vector<Box> boxes_;
    int unanswered_ = 0;
    Dialogs::Driver previous_;
};

} // namespace ui
