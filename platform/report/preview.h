// The preview window of a report: its pages at a zoom that fits the window, maximised,
// with saving to PDF and printing. Shown modally through the application's modal seam.
#pragma once

#include "platform/report/report.h"
#include "platform/ui/form.h"

#include <QPrinter>

#include <functional>
#include <memory>

class QPrintPreviewWidget;
class QPushButton;

namespace report {

class PreviewWindow : public ui::Form {
public:
    explicit PreviewWindow(Report& report, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    QPrintPreviewWidget* Preview;
    QPushButton *B_SalvaPdf, *B_Imprime, *B_Fecha;

    report::Report& report() const { return report_; }
    // How many pages the preview shows.
    int PageCount() const;
    // Writes the report to a PDF file (the save button asks for the name first).
    void SalvaPdf(const QString& path);
    // Asks where to save; tests replace it. An empty name cancels.
    std::function<QString()> AskFileName;

private:
    void paintPages(QPrinter* printer);

    Report& report_;
    std::unique_ptr<QPrinter> printer_;
    // The pages are laid out once per window and painted from there on each repaint.
    std::unique_ptr<Layout> layout_;
};

} // namespace report
