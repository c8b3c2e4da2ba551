/*
 * Shows a report's pages in a maximised window through a Qt print-preview widget that draws on the
 * window's own high-resolution printer, with buttons to save a PDF, print and close. The preview
 * widget asks for pages through paintRequested, and paintPages lays the report out once per
 * window, then repaints from that stored layout. Saving asks for a name through AskFileName and
 * printing goes through defaultPrinter and a print dialog; both lay the report out again.
 * Report::preview runs the window modally and returns its modal result.
 */
#include "platform/report/preview.h"

#include "platform/ui/dialogs.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace report {

PreviewWindow::PreviewWindow(Report& report, QWidget* parent)
    : ui::Form(parent), report_(report), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("Preview"));
    setWindowTitle(report.title);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setWindowState(Qt::WindowMaximized);

    // Coordinates start at the paper's corner; setUpPage gives zero margins and paint adds the
    // report's own margins.
    printer_->setFullPage(true);
    report_.setUpPage(*printer_);
    // The widget keeps a raw pointer to printer_, which is why the destructor deletes it
    // explicitly.
    Preview = new QPrintPreviewWidget(printer_.get(), this);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->setZoomMode(QPrintPreviewWidget::FitInView);
    connect(Preview, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* printer) { ui::guarded([&] { paintPages(printer); }); });

    B_SalvaPdf = new QPushButton(QStringLiteral("&Salvar PDF"), this);
    B_SalvaPdf->setObjectName(QStringLiteral("B_SalvaPdf"));
    B_Imprime = new QPushButton(QStringLiteral("&Imprimir"), this);
    B_Imprime->setObjectName(QStringLiteral("B_Imprime"));
    B_Fecha = new QPushButton(QStringLiteral("&Fechar"), this);
    B_Fecha->setObjectName(QStringLiteral("B_Fecha"));
    // The native dialog returns an empty name when cancelled, which the save handler treats as no
    // save.
    AskFileName = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Salvar PDF"), QString(),
                                            QStringLiteral("PDF (*.pdf)"));
    };
    connect(B_SalvaPdf, &QPushButton::clicked, this, ui::handler([this] {
                // A cleared AskFileName behaves like a cancelled dialog.
                const QString path = AskFileName ? AskFileName() : QString();
                if (!path.isEmpty())
                    SalvaPdf(path);
            }));
    connect(B_Imprime, &QPushButton::clicked, this, ui::handler([this] {
                // A fresh printer per click, separate from printer_; Report::print sets its page
                // and lays the report out again.
                std::unique_ptr<QPrinter> printer = defaultPrinter();
                if (printer == nullptr) {
                    ui::Dialogs::Warning(kSemImpressora);
                    return;
                }
                QPrintDialog dialog(printer.get(), this);
                if (dialog.exec() == QDialog::Accepted)
                    report_.print(*printer);
            }));
    // This result is what Report::preview returns.
    connect(B_Fecha, &QPushButton::clicked, this, ui::handler([this] { SetModalResult(ui::mrOk); }));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(B_SalvaPdf);
    buttons->addWidget(B_Imprime);
    buttons->addStretch(1);
    buttons->addWidget(B_Fecha);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(buttons);
    // Stretch factor 1 gives the preview all height the buttons leave.
    layout->addWidget(Preview, 1);
}

// printer_ is destroyed before the base class deletes child widgets, so Preview must go first,
// while the printer still exists.
PreviewWindow::~PreviewWindow() {
    // The preview widget repaints from the printer until it is gone.
    delete Preview;
}

void PreviewWindow::paintPages(QPrinter* printer) {
    // Laid out on the first paint request only, running BeforePrint hooks and walking the rows
    // once; later data changes are not seen by this window.
    if (layout_ == nullptr)
        layout_ = std::make_unique<Layout>(report_.layout());
    report_.paint(*layout_, *printer);
}

int PreviewWindow::PageCount() const {
    // Forces a paint request so the count is right even before the window has been shown.
    Preview->updatePreview();
    return Preview->pageCount();
}

void PreviewWindow::SalvaPdf(const QString& path) {
    // Lays the report out anew; throws std::runtime_error when the file cannot be written.
    report_.printToPdf(path.toStdString());
}

int Report::preview() {
    PreviewWindow window(*this);
    return window.ShowModal();
}

} // namespace report
