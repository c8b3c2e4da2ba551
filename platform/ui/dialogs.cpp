/*
 * Routes every message box through Dialogs::Show. Show builds a Box with a caption in the active
 * main language and then does one of three things: it hands the box to an installed driver,
 * answers it at once on the offscreen platform without showing anything, or runs a real
 * QMessageBox. The driver is one process-wide function held by driver(). SetDriver swaps it and
 * returns the old one, and DialogScript uses that pair to install itself for its lifetime and to
 * put the previous driver back when it is destroyed.
 */
#include "platform/ui/dialogs.h"

#include "platform/ui/application.h"
#include "platform/ui/language.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

namespace {
// A function-local static, so the driver exists on first use whatever the order of static
// initialization; an empty function means no driver is installed.
Dialogs::Driver& driver() {
    static Dialogs::Driver d;
    return d;
}

struct ButtonTexts {
    const char *yes, *no, *ok, *cancel;
};

// Any language other than Spanish and English, unknown values included, gets the texts of the
// default branch.
ButtonTexts buttonTexts(int language) {
    switch (language) {
    case Spanish:
        return {"&Sí", "&No", "OK", "Cancelar"};
    case English:
        return {"&Yes", "&No", "OK", "Cancel"};
    default:
        return {"&Sim", "&Não", "OK", "Cancela"};
    }
}

// Runs a real modal box and maps the clicked button to a modal result. Escape is bound to the
// least committing button, so Esc reports that button. When no added button matches, a YesNo box
// gives mrNo and any other box gives mrCancel.
int showReal(const Box& box, int language) {
    Application::Instance(); // a box needs the Qt application
    QMessageBox mb;
    mb.setWindowTitle(box.caption);
    mb.setText(box.text);
    switch (box.kind) {
    case BoxKind::Warning:
        mb.setIcon(QMessageBox::Warning);
        break;
    case BoxKind::Information:
        mb.setIcon(QMessageBox::Information);
        break;
    case BoxKind::Confirmation:
        mb.setIcon(QMessageBox::Question);
        break;
    case BoxKind::Error:
        mb.setIcon(QMessageBox::Critical);
        break;
    }
    // Texts go through ButtonText, so a toolkit translation overrides the built-in table here too.
    auto text = [language](BoxButton b) { return Dialogs::ButtonText(b, language); };
    QAbstractButton* yes = nullptr;
    QAbstractButton* no = nullptr;
    QAbstractButton* cancel = nullptr;
    QAbstractButton* ok = nullptr;
    switch (box.buttons) {
    case BoxButtons::Ok:
        ok = mb.addButton(text(BoxButton::Ok), QMessageBox::AcceptRole);
        mb.setEscapeButton(ok);
        break;
    case BoxButtons::YesNo:
        yes = mb.addButton(text(BoxButton::Yes), QMessageBox::YesRole);
        no = mb.addButton(text(BoxButton::No), QMessageBox::NoRole);
        mb.setEscapeButton(no);
        break;
    case BoxButtons::YesNoCancel:
        yes = mb.addButton(text(BoxButton::Yes), QMessageBox::YesRole);
        no = mb.addButton(text(BoxButton::No), QMessageBox::NoRole);
        cancel = mb.addButton(text(BoxButton::Cancel), QMessageBox::RejectRole);
        mb.setEscapeButton(cancel);
        break;
    }
    mb.exec();
    QAbstractButton* clicked = mb.clickedButton();
    // Pointers left null for buttons that were not added can never match, because clicked is
    // checked for null first.
    if (clicked != nullptr && clicked == yes)
        return mrYes;
    if (clicked != nullptr && clicked == no)
        return mrNo;
    if (clicked != nullptr && clicked == ok)
        return mrOk;
    return box.buttons == BoxButtons::YesNo ? mrNo : mrCancel;
}
} // namespace

QString Dialogs::Caption(BoxKind kind, int language) {
    static const Texts captions[] = {
        {"Advertência", "Advertencia", "Warning"},
        {"Informação", "Información", "Information"},
        {"Confirmação", "Confirmación", "Confirm"},
        {"Erro", "Error", "Error"},
    };
    // The table rows follow the BoxKind order (Warning, Information, Confirmation, Error), so the
    // enum value indexes the table directly.
    return captions[static_cast<int>(kind)].In(language);
}

QString Dialogs::ButtonText(BoxButton button, int language) {
    const ButtonTexts t = buttonTexts(language);
    switch (button) {
    case BoxButton::Yes:
        return toolkitText("ButtonYes", QString::fromUtf8(t.yes));
    case BoxButton::No:
        return toolkitText("ButtonNo", QString::fromUtf8(t.no));
    case BoxButton::Ok:
        return toolkitText("ButtonOK", QString::fromUtf8(t.ok));
    // Cancel breaks out, so the final return also covers any value outside the enum.
    case BoxButton::Cancel:
        break;
    }
    return toolkitText("ButtonCancel", QString::fromUtf8(t.cancel));
}

// The order of choice is an installed driver, then the offscreen platform, then a real box. The
// caption is computed before the driver is consulted, so a script records the same caption a real
// box would show.
int Dialogs::Show(BoxKind kind, BoxButtons buttons, const QString& text) {
    const int language = mainLanguageSource().ActiveLanguage();
    Box box{kind, buttons, Caption(kind, language), text};
    if (driver())
        return driver()(box);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // Nobody could answer the box: report it and take the safe answer.
        qWarning("message box without a script: %s", qPrintable(text));
        // Same fallback as a real box closed without a click, except that an OK-only box gives
        // mrOk here.
        return box.buttons == BoxButtons::Ok ? mrOk : box.buttons == BoxButtons::YesNo ? mrNo : mrCancel;
    }
    return showReal(box, language);
}

void Dialogs::Warning(const QString& text) {
    Show(BoxKind::Warning, BoxButtons::Ok, text);
}
void Dialogs::Information(const QString& text) {
    Show(BoxKind::Information, BoxButtons::Ok, text);
}
void Dialogs::Error(const QString& text) {
    Show(BoxKind::Error, BoxButtons::Ok, text);
}
int Dialogs::Confirm(const QString& text) {
    return Show(BoxKind::Confirmation, BoxButtons::YesNo, text);
}
int Dialogs::ConfirmCancel(const QString& text) {
    return Show(BoxKind::Confirmation, BoxButtons::YesNoCancel, text);
}

// Returns the replaced driver so the caller can restore it, as DialogScript's destructor does.
Dialogs::Driver Dialogs::SetDriver(Driver d) {
    Driver previous = std::move(driver());
    driver() = std::move(d);
    return previous;
}

// The lambda captures this, so the script must stay alive while installed; its destructor
// reinstalls the previous driver. OK-only boxes never consume an answer, while a question returns
// the front queued answer unchanged.
DialogScript::DialogScript(std::vector<int> answers) : answers_(answers.begin(), answers.end()) {
    previous_ = Dialogs::SetDriver([this](const Box& box) {
        boxes_.push_back(box);
        if (box.buttons == BoxButtons::Ok)
            return static_cast<int>(mrOk);
        if (answers_.empty()) {
            ++unanswered_;
            return static_cast<int>(box.buttons == BoxButtons::YesNo ? mrNo : mrCancel);
        }
        int answer = answers_.front();
        answers_.pop_front();
        return answer;
    });
}

// Restores whatever driver was installed when this script was built, so nested scripts unwind in
// reverse order.
DialogScript::~DialogScript() {
    Dialogs::SetDriver(std::move(previous_));
}

// Box texts in the order they were shown; Clear empties them but keeps the queued answers and the
// unanswered count.
QStringList DialogScript::Texts() const {
    QStringList out;
    for (const auto& b : boxes_)
        out << b.text;
    return out;
}

} // namespace ui
