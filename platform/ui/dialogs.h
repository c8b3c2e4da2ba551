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
    static void warning(const QString& text);      // refusal, OK
    static void information(const QString& text);  // outcome, OK
    static void error(const QString& text);        // error, OK
    static int confirm(const QString& text);       // mrYes or mrNo
    static int confirmCancel(const QString& text); // mrYes, mrNo or mrCancel

    static void warning(const std::string& text) { warning(QString::fromStdString(text)); }
    static void information(const std::string& text) { information(QString::fromStdString(text)); }
    static void error(const std::string& text) { error(QString::fromStdString(text)); }
    static int confirm(const std::string& text) { return confirm(QString::fromStdString(text)); }
    static int confirmCancel(const std::string& text) { return confirmCancel(QString::fromStdString(text)); }
    static void warning(const char* text) { warning(QString::fromUtf8(text)); }
    static void information(const char* text) { information(QString::fromUtf8(text)); }
    static void error(const char* text) { error(QString::fromUtf8(text)); }
    static int confirm(const char* text) { return confirm(QString::fromUtf8(text)); }
    static int confirmCancel(const char* text) { return confirmCancel(QString::fromUtf8(text)); }

    static int show(BoxKind kind, BoxButtons buttons, const QString& text);
    static QString caption(BoxKind kind, int language);
    // A button's text in `language`; an installed toolkit translation has the last word.
    static QString buttonText(BoxButton button, int language);

    // Replaces the real message boxes; returns the previous driver.
    using Driver = std::function<int(const Box&)>;
    static Driver setDriver(Driver driver);
};

// Installed for its lifetime: records every box and answers it from the queue of
// answers; one-button boxes need no answer (OK). A question with no answer left is
// answered with its last button (No or Cancel) and counted in unanswered().
class DialogScript {
public:
    explicit DialogScript(std::vector<int> answers = {});
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    void answer(int result) { answers_.push_back(result); }
    const std::vector<Box>& boxes() const { return boxes_; }
    QStringList texts() const;
    int unanswered() const { return unanswered_; }
    void clear() { boxes_.clear(); }

private:
    std::deque<int> answers_;
    std::vector<Box> boxes_;
    int unanswered_ = 0;
    Dialogs::Driver previous_;
};

} // namespace ui
