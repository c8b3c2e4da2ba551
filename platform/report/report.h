// A small banded report engine on Qt's own printing. A report is an A4 page setup, a
// list of bands (page header, column header, one detail band per record, page footer)
// and, on each band, elements (labels, data fields, system data, pictures, lines). The
// layout step turns the report and the rows of its data set into pages of placed
// elements; the same pages are then painted on a PDF file, a printer or a preview.
#pragma once

#include "platform/data/query.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QIODevice;
class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace report {

// The units of every position and size of a report: pixels at 96 dots per inch, or
// millimetres.
enum class Unit { Pixels, Millimetres };
enum class Orientation { Portrait, Landscape };
enum class BandKind { PageHeader, ColumnHeader, Detail, PageFooter };
enum class ElementKind { Label, DataField, SysDateTime, SysDate, SysPageNumber, Image, Line };
// Where an element sits in its band: where it was put, or against one of the band's edges.
enum class BandAlign { None, Left, Right };

class Band;

struct Element {
    std::string name;
    ElementKind kind = ElementKind::Label;
    double left = 0, top = 0, width = 0, height = 0;
    QString caption;       // a label's text
    std::string dataField; // a data field's field name in the report's data set
    Qt::Alignment alignment = Qt::AlignLeft;
    BandAlign alignToBand = BandAlign::None;
    QFont font;            // the report's font unless changed
    QColor background;     // invalid: transparent
    bool enabled = true;   // printed at all
    bool wordWrap = false; // a memo: wraps, and its band grows to the whole text
    QImage picture;        // an empty picture prints an empty area
    double lineWidth = 1;  // of a line, in points
    int Tag = 0;           // free for the report's owner
};

class Band {
public:
    Band(std::string name, BandKind kind, double height)
        : name(std::move(name)), kind(kind), height(height) {}
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;

    std::string name;
    BandKind kind;
    double height;
    QColor color;          // invalid: no background
    bool frameTop = false; // a line along the band's top edge
    // Runs before the band is laid out, each time it is.
    std::function<void()> BeforePrint;

    Element& add(Element element);
    void remove(const Element* element);
    const std::vector<std::unique_ptr<Element>>& elements() const { return elements_; }
    // The rightmost right edge of the elements on the band; 0 with none.
    double rightmostEdge() const;

private:
    std::vector<std::unique_ptr<Element>> elements_;
};

// One element (or one band's background) on one laid-out page, in the report's units
// from the top left corner of the printable area.
struct Placed {
    const Band* band = nullptr;
    const Element* element = nullptr; // null for a band's background and frame
    QRectF rect;
    QString text;
    bool clip = false; // the text is wider than its element
};

struct Page {
    int number = 0;
    std::vector<Placed> items;
};

struct Layout {
    std::vector<Page> pages;
    // The first placed item of the element with that name on a page (null when none).
    const Placed* find(int page, const std::string& name) const;
    std::vector<const Placed*> findAll(int page, const std::string& name) const;
};

class Report {
public:
    explicit Report(Unit unit = Unit::Pixels);
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    Unit unit;
    Orientation orientation = Orientation::Portrait;
    QSizeF paperMm{210, 297};
    double marginTopMm = 10, marginLeftMm = 10, marginRightMm = 10, marginBottomMm = 10;
    QFont font;
    QString title = QStringLiteral("Report");
    data::Query* dataSet = nullptr;
    // Runs once before each layout (each print, each preview painting).
    std::function<void()> BeforePrint;

    Band& addBand(std::string name, BandKind kind, double height);
    Band* band(BandKind kind) const;
    const std::vector<std::unique_ptr<Band>>& bands() const { return bands_; }
    // A new element with the report's font.
    Element element(std::string name, ElementKind kind, double left, double top, double width,
                    double height) const;

    // The printable area in the report's units; in pixels, whole pixels as a band is.
    double bandWidth() const;
    double pageHeight() const;
    double toMillimetres(double value) const;

    // Lays the report out on pages: header, column header, then one detail band per
    // record until the next no longer fits above the footer. Prints one page with no
    // rows too. The data set's current row is kept.
    Layout layout();

    // Writes the PDF through a temporary file in the same folder, renamed over `path`
    // only when complete. Throws std::runtime_error when it cannot.
    void printToPdf(const std::string& path);
    // Writes the PDF to an open device (standard output, a buffer).
    void writePdf(QIODevice& device);
    void print(QPrinter& printer);
    // Shows the preview window modally through the application's modal seam.
    int preview();

    // Paints laid-out pages on a paged device set to this report's page.
    void paint(const Layout& layout, QPagedPaintDevice& device);
    // Sets a device's page size, orientation and zero margins (the report places its own).
    void setUpPage(QPagedPaintDevice& device) const;

private:
    std::vector<std::unique_ptr<Band>> bands_;
};

// The text of an element placed at `page`: the caption, the field's value, the page
// number or the date-time, as printed.
QString elementText(const Element& element, data::Query* dataSet, int page, const QString& now);

// The system's default printer, or null when no printer is installed. Tests put a
// source of their own in its place (a printer writing PDF to a file) and get the
// previous one back.
using PrinterSource = std::function<std::unique_ptr<QPrinter>()>;
std::unique_ptr<QPrinter> defaultPrinter();
PrinterSource setPrinterSource(PrinterSource source);

// What a print request shows when there is no printer to print on.
inline constexpr const char* kSemImpressora = "Nenhuma impressora instalada: não é possível imprimir.";

} // namespace report
