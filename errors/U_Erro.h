// The error dialog: the one handler for exceptions that escape an event handler of the
// library's windows. The database turns the raw message into the text the user reads;
// the raw text is kept for copying. Errors of the automatic accounting list the
// accounting inconsistencies instead.
#pragma once

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

#include <exception>
#include <string>

class TF_Erro : public ui::Form {
public:
    explicit TF_Erro(QWidget* parent = nullptr);

    QLabel* Image1;
    ui::SpeedButton* SpeedButton1;
    QLabel* Image2;
    QPlainTextEdit* Memo1;
    ui::PopupMenu* PopupMenu1;
    ui::MenuItem* Copiarinformaestcnicas1;
    ui::MenuItem* Fechar1;
    // Raw message of the last exception shown on the message road.
    QString sMensagemTecnica;

    void SpeedButton1Click(QObject* Sender);
    // Returns when the user has closed the dialog or the inconsistency window.
    void Translate(QObject* Sender, const std::exception& E);
    void Copiarinformaestcnicas1Click(QObject* Sender);

    // The lines of Memo1 and its text with every line followed by CR LF.
    QStringList MemoLines() const;
    QString MemoText() const;
    void SetMemoText(const QString& text);

    // The pictures, drawn to their design: the background with the bevel and the
    // product band, and the warning icon.
    static QPixmap BackgroundPicture();
    static QPixmap WarningPicture();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ContabilizacaoInconsistente();
    void TraduzMensagem(const std::string& message);
};

extern TF_Erro* F_Erro;

// The application's exception handler: hands the exception to F_Erro->Translate. While
// F_Erro does not exist the exception is given back to the caller.
void TranslateException(std::exception_ptr error);
