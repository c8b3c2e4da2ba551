/*
 * Shows an exception to the user in a frameless, centred dialog, unless its message carries the
 * accounting marker, in which case the user is shown the inconsistency window instead.
 * TranslateException rethrows the stored exception to recover its type and passes any
 * std::exception to Translate, which picks one of two roads by a substring search for the marker.
 * On the message road the raw text is run through a database query, and that query's 'mensagem'
 * column becomes the memo text; the raw text is also kept in sMensagemTecnica for the copy menu
 * item. On the accounting road two SQL blocks surround the window: one records the inconsistencies
 * before the window opens, and one empties them after it closes, whether or not the window
 * succeeded.
 */
#include "errors/U_Erro.h"

#include "errors/TextosErros.h"
#include "errors/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/data/error.h"
#include "platform/data/query.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QShowEvent>

#include <stdexcept>

// The global instance that TranslateException uses; while it stays null, every exception goes back
// to the caller.
TF_Erro* F_Erro = nullptr;

namespace {

const QColor kBevelLight(0x93, 0xC9, 0xFF);
const QColor kBevelDark(0x00, 0x31, 0x62);
const QColor kBand(0x00, 0x80, 0xFF);
const QColor kNavy(0x00, 0x00, 0x80);

// The marker the automatic accounting puts in the message of its failures.
const char* const kMarcadorContabil = "CTB_ONLINE";

// Runs one of the accounting package's blocks, its parts joined into one line.
void ExecutaJuntas(const std::vector<std::string>& partes) {
    // Each call opens its own query on the "Data_Base" connection and runs the joined text with
    // ExecSQL rather than Open, so no result set is read.
    data::Query q("Data_Base");
    q.SQL().Add(errors::textos::Juntas(partes));
    q.ExecSQL();
}

// Takes the palette by value, so the caller's palette is untouched and the changed copy can be
// passed straight to setPalette.
QPalette withColor(QPalette palette, QPalette::ColorRole role, const QColor& color) {
    palette.setColor(role, color);
    return palette;
}

} // namespace

TF_Erro::TF_Erro(QWidget* parent) : ui::Form(parent) {
    setObjectName(QStringLiteral("F_Erro"));
    setWindowTitle(QStringLiteral("Mensagem"));
    // Frameless, so the bevel drawn in Image1 is the only border, and showEvent positions the
    // window itself.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    SetClientSize(479, 208, true);
    setPalette(withColor(palette(), QPalette::Window, Qt::white));
    setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 479, 208);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Image1 covers the whole client area and is created first, so the controls created after it
    // lie on top of it.
    Image1->setPixmap(BackgroundPicture());

    SpeedButton1 = new ui::SpeedButton(this, QStringLiteral("SpeedButton1"), QStringLiteral("&OK"));
    SpeedButton1->setGeometry(270, 169, 100, 25);
    SpeedButton1->setFixedSize(100, 25);
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    // Sets the modal result to OK, which ends the ShowModal in TraduzMensagem.
    SpeedButton1->OnClick = ui::method(this, &TF_Erro::SpeedButton1Click);

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(164, 14, 53, 57);
    Image2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Translucent, so the transparent corners of the round icon show the white background picture
    // under it.
    Image2->setAttribute(Qt::WA_TranslucentBackground);
    Image2->setPixmap(WarningPicture());

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(159, 71, 305, 90);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    // Read-only but selectable, so the user can mark and copy part of the message.
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setFocusPolicy(Qt::StrongFocus);
    Memo1->setFont(ui::windowFont());
    QPalette memoPalette = withColor(Memo1->palette(), QPalette::Text, kNavy);
    memoPalette.setColor(QPalette::Base, Qt::white);
    Memo1->setPalette(memoPalette);
    Memo1->setPlainText(QString());

    PopupMenu1 = new ui::PopupMenu(this, QStringLiteral("PopupMenu1"));
    Copiarinformaestcnicas1 = PopupMenu1->AddItem(QStringLiteral("Copiarinformaestcnicas1"),
                                                  QStringLiteral("Copiar informações técnicas"));
    Copiarinformaestcnicas1->OnClick = ui::method(this, &TF_Erro::Copiarinformaestcnicas1Click);
    Fechar1 = PopupMenu1->AddItem(QStringLiteral("Fechar1"), QStringLiteral("Fechar"),
                                  QKeySequence(Qt::Key_Return));
    // Enter on the main keyboard and on the keypad are the same key to the user.
    Fechar1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    // Fechar shares the OK button's handler, so both close the dialog in the same way.
    Fechar1->OnClick = ui::method(this, &TF_Erro::SpeedButton1Click);
    PopupMenu1->Attach(Memo1);

    // The message is the only control that takes the focus.
    setFocusProxy(Memo1);
}

void TF_Erro::showEvent(QShowEvent* event) {
    // Only a show that the application asked for, not one sent by the window system, moves the
    // dialog to the centre of the primary screen's available area.
    if (!event->spontaneous()) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    ui::Form::showEvent(event);
    // Focus goes to the message after the base class has run, so the memo's popup menu and
    // shortcuts are the ones in effect.
    Memo1->setFocus(Qt::ActiveWindowFocusReason);
}

void TF_Erro::SpeedButton1Click(QObject*) {
    SetModalResult(ui::mrOk);
}

// Sender is not read; the choice depends only on whether E.what() contains the marker anywhere, so
// "x CTB_ONLINE y" takes the accounting road and any other text takes the message road.
void TF_Erro::Translate(QObject*, const std::exception& E) {
    const std::string message = E.what();
    if (message.find(kMarcadorContabil) != std::string::npos)
        ContabilizacaoInconsistente();
    else
        TraduzMensagem(message);
}

// The accounting road: the database records the inconsistencies, the user reads them
// in their own window, and the table is emptied again.
void TF_Erro::ContabilizacaoInconsistente() {
    // Runs before the window is created, so the inconsistency table already holds the rows its
    // query will read.
    ExecutaJuntas(errors::textos::GravaInconsistencia);

    TF_ProcessarContabilizacaoInconsistencia* janela = nullptr;
    // Captures janela by reference, so it sees the window if CreateForm succeeded and null if it
    // threw; in both cases it ends by emptying the table.
    auto limpa = [&janela] {
        if (janela != nullptr) {
            // Released once control returns to the message loop, as the window may
            // still be finishing its modal loop here.
            QPointer<TF_ProcessarContabilizacaoInconsistencia> alvo(janela);
            QMetaObject::invokeMethod(
                janela,
                [alvo] {
                    // The QPointer becomes null if the window was destroyed before the queued call
                    // runs, and then nothing is released.
                    if (!alvo.isNull())
                        ui::Application::Instance().Release(alvo.data());
                },
                Qt::QueuedConnection);
        }
        ExecutaJuntas(errors::textos::ZeraInconsistencia);
    };

    try {
        // Created without a parent and handed to the application object, and the global pointer is
        // set so that other code can reach the window while it is open.
        janela = ui::CreateForm<TF_ProcessarContabilizacaoInconsistencia>(nullptr);
        ui::Application::Instance().Own(janela);
        F_ProcessarContabilizacaoInconsistencia = janela;
        // Close then Open re-runs the query even though the constructor already opened it, so the
        // rows are the ones recorded just above.
        janela->Q_Inconsistencia->Close();
        janela->Q_Inconsistencia->Open();
        // With no inconsistency rows, the window is never shown and only the cleanup runs.
        if (!janela->Q_Inconsistencia->IsEmpty())
            janela->ShowModal();
    } catch (...) {
        // On failure the cleanup still runs and the exception continues to the caller; the normal
        // path reaches the same cleanup below.
        limpa();
        throw;
    }
    limpa();
}

// The message road: the text shown is whatever the database makes of the raw message.
void TF_Erro::TraduzMensagem(const std::string& message) {
    // Stored before the query runs, so the copy item holds the raw text even if the translation
    // throws.
    sMensagemTecnica = QString::fromStdString(message);
    {
        data::Query traduz("Data_Base");
        traduz.SQL().Assign(errors::textos::MensagemErro);
        // The raw message is bound to the parameter named "1", and the "mensagem" field of the
        // opened query becomes the memo text.
        traduz.ParamByName("1").SetAsString(message);
        traduz.Open();
        SetMemoText(QString::fromStdString(traduz.FieldByName("mensagem").AsString()));
    }
    ShowModal();
}

QStringList TF_Erro::MemoLines() const {
    const QString text = Memo1->toPlainText();
    // An empty memo gives no lines, not one empty line, so MemoText is then empty too.
    if (text.isEmpty())
        return {};
    // Plain text separates lines with '\n', so "a\nb" yields the two items "a" and "b".
    return text.split(QChar('\n'));
}

QString TF_Erro::MemoText() const {
    QString text;
    for (const QString& line : MemoLines())
        text += line + QStringLiteral("\r\n");
    return text;
}

void TF_Erro::SetMemoText(const QString& text) {
    // Line breaks of any kind become separate lines; a final one adds no empty line.
    QString normalised = text;
    // CR LF must be replaced first; replacing lone CRs first would turn each CR LF into two
    // breaks, i.e. an extra empty line. For example, "a\r\nb\rc\n" ends as "a\nb\nc".
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QChar('\r'), QChar('\n'));
    // Only one trailing break is dropped, so "a\n\n" keeps an empty second line.
    if (normalised.endsWith(QChar('\n')))
        normalised.chop(1);
    Memo1->setPlainText(normalised);
}

void TF_Erro::Copiarinformaestcnicas1Click(QObject*) {
    // Each item is followed by CR LF, and MemoText already ends with CR LF, so a non-empty memo is
    // followed by two empty lines before the second header.
    const QStringList itens = {
        QStringLiteral("****** Mensagem Exibida ******"), MemoText(),       QString(),
        QStringLiteral("****** Mensagem Técnica ******"), sMensagemTecnica,
    };
    QString texto;
    for (const QString& item : itens)
        texto += item + QStringLiteral("\r\n");
    QGuiApplication::clipboard()->setText(texto);
}

// Paints a white image with a four-pixel bevel, a filled band down the left side, and bold italic
// white text near the top of the band.
QPixmap TF_Erro::BackgroundPicture() {
    const int w = 479;
    const int h = 209;
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    // The bevel: four lines on each side, the light ones over the top and left edges.
    for (int i = 0; i < 4; ++i) {
        p.setPen(kBevelLight);
        // Light lines run the full length from corner i,i, while dark lines start one pixel in, so
        // on each ring the top-right and bottom-left corners stay light and only the bottom-right
        // corner is dark.
        p.drawLine(i, i, w - 1 - i, i);
        p.drawLine(i, i, i, h - 1 - i);
        p.setPen(kBevelDark);
        p.drawLine(i + 1, h - 1 - i, w - 1 - i, h - 1 - i);
        p.drawLine(w - 1 - i, i + 1, w - 1 - i, h - 1 - i);
    }
    // Starts just inside the bevel at x=5 and ends at x=152 inclusive, hence a width of 152-5+1 =
    // 148; a height of h-10 = 199 runs from y=5 to y=203, leaving five rows at the bottom.
    const QRect band(5, 5, 152 - 5 + 1, h - 10);
    p.fillRect(band, kBand);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(26);
    font.setBold(true);
    font.setItalic(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The text box spans the band's width from y=14 for 34 pixels, and the text is centred both
    // ways.
    p.drawText(QRect(band.left(), 14, band.width(), 34), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("KERAN"));
    p.end();
    return QPixmap::fromImage(image);
}

// Paints, with antialiasing, on a transparent 48x49 image: a dark filled circle with a white
// tapering stroke and a dot.
QPixmap TF_Erro::WarningPicture() {
    QImage image(48, 49, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kBevelDark);
    // The circle is 46 across with its centre at x=24; the stroke (19.5 to 28.5) and the dot (19.5
    // plus half of 9) are centred on that same x.
    p.drawEllipse(QRectF(1, 1.5, 46, 46));
    p.setBrush(Qt::white);
    // The stroke narrows towards its foot; the dot sits below it.
    QPainterPath stroke;
    stroke.moveTo(19.5, 9);
    stroke.lineTo(28.5, 9);
    stroke.lineTo(26.5, 31);
    stroke.lineTo(21.5, 31);
    stroke.closeSubpath();
    p.drawPath(stroke);
    p.drawEllipse(QRectF(19.5, 34, 9, 9));
    p.end();
    return QPixmap::fromImage(image);
}

void TranslateException(std::exception_ptr error) {
    // Before F_Erro is created the exception is rethrown, so it leaves this function as if
    // unhandled.
    if (F_Erro == nullptr)
        std::rethrow_exception(error);
    try {
        // Rethrowing is how the exception's type is recovered from the exception_ptr.
        std::rethrow_exception(error);
    } catch (const data::Abort&) {
        // A silent abort stops an operation without a message.
    } catch (const std::exception& e) {
        F_Erro->Translate(nullptr, e);
    } catch (...) {
        // Any other exception becomes a runtime_error with a fixed text, which contains no marker
        // and so takes the message road.
        F_Erro->Translate(nullptr, std::runtime_error("Unknown error"));
    }
}
