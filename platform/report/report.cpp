/*
 * Implements the banded report engine. Bands and elements are owned through unique pointers so
 * their addresses stay fixed; layout() walks the bands and the data set's rows into pages of
 * Placed items in the report's units, and paint() scales those items onto any paged Qt device.
 * Text is measured on a fixed 96-dpi image, so page breaks do not depend on the screen. writePdf,
 * printToPdf and print each run layout() and then setUpPage and paint. defaultPrinter can be
 * redirected through a replaceable source.
 */
#include "platform/report/report.h"

#include "engine/scope_exit.h"
#include "platform/data/variant.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace report {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kPixelsPerInch = 96;
// PDF coordinates are kept at this many dots per inch; text and lines stay vectors.
constexpr int kPdfResolution = 1200;

// Units convert through inches: 96 pixels and 25.4 mm are both one inch.
double unitsPerInch(Unit unit) {
    return unit == Unit::Pixels ? kPixelsPerInch : kMmPerInch;
}

// Text is measured on a 96 dots-per-inch image, whatever screen the process has (or
// none), so the layout is the same everywhere.
const QPaintDevice& measuringDevice() {
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        // 96 / 25.4 × 1000 ≈ 3779.5, rounded to 3780 dots per metre, which reads back as about 96
        // dpi.
        const int dotsPerMetre = static_cast<int>(std::lround(kPixelsPerInch / kMmPerInch * 1000));
        i.setDotsPerMeterX(dotsPerMetre);
        i.setDotsPerMeterY(dotsPerMetre);
        return i;
    }();
    return image;
}

// A memo breaks its lines between words, and inside a word longer than the line.
QTextOption memoOption(Qt::Alignment alignment) {
    QTextOption option(alignment | Qt::AlignTop);
    // Words longer than the line are broken inside, so no line runs past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// The height, in 96-dpi pixels, of a text wrapped to `width` pixels.
double wrappedHeight(const QFont& font, const QString& text, double width) {
    const QFontMetricsF metrics(font, &measuringDevice());
    QString body = text;
    // Newlines become line separators so the text stays one paragraph, as paint does at drawing
    // time.
    body.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(body, font, &measuringDevice());
    layout.setTextOption(memoOption(Qt::AlignLeft));
    layout.beginLayout();
    int lines = 0;
    // Each line gets the full width; createLine returns an invalid line once the text is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    // Even empty text counts one line; for example 3 lines at 16 px spacing give 48 px.
    return std::max(1, lines) * metrics.lineSpacing();
}

bool printsText(ElementKind kind) {
    return kind != ElementKind::Image && kind != ElementKind::Line;
}

} // namespace

Element& Band::add(Element element) {
    // Held by pointer, so the returned reference and Placed::element stay valid as the vector
    // grows.
    elements_.push_back(std::make_unique<Element>(std::move(element)));
    return *elements_.back();
}

void Band::remove(const Element* element) {
    // A layout made earlier holds element pointers, so it must not be used after its element is
    // removed.
    std::erase_if(elements_, [element](const auto& e) { return e.get() == element; });
}

double Band::rightmostEdge() const {
    double edge = 0;
    for (const auto& e : elements_)
        edge = std::max(edge, e->left + e->width);
    return edge;
}

const Placed* Layout::find(int page, const std::string& name) const {
    // Pages are numbered from 1; any other page gives no match.
    if (page < 1 || page > static_cast<int>(pages.size()))
        return nullptr;
    for (const Placed& p : pages[static_cast<std::size_t>(page - 1)].items)
        if (p.element != nullptr && p.element->name == name)
            return &p;
    return nullptr;
}

std::vector<const Placed*> Layout::findAll(int page, const std::string& name) const {
    std::vector<const Placed*> out;
    if (page < 1 || page > static_cast<int>(pages.size()))
        return out;
    for (const Placed& p : pages[static_cast<std::size_t>(page - 1)].items)
        if (p.element != nullptr && p.element->name == name)
            out.push_back(&p);
    return out;
}

QString elementText(const Element& element, data::Query* dataSet, int page, const QString& now) {
    switch (element.kind) {
    case ElementKind::Label:
        return element.caption;
    case ElementKind::DataField: {
        const data::Field* field =
            dataSet != nullptr && dataSet->Active() ? dataSet->FindField(element.dataField) : nullptr;
        return field != nullptr ? QString::fromStdString(field->AsString()) : QString();
    }
    case ElementKind::SysDateTime:
        return now;
    case ElementKind::SysDate:
        // The part before the first space; layout builds `now` as short date, space, long time.
        return now.section(QLatin1Char(' '), 0, 0);
    case ElementKind::SysPageNumber:
        return QString::number(page);
    case ElementKind::Image:
    case ElementKind::Line:
        break;
    }
    return {};
}

Report::Report(Unit unit) : unit(unit) {
    // Copied into each element by element(), so later changes reach only new elements.
    font.setFamily(QStringLiteral("Arial"));
    font.setPointSizeF(10);
}

Report::~Report() = default;

Band& Report::addBand(std::string name, BandKind kind, double height) {
    bands_.push_back(std::make_unique<Band>(std::move(name), kind, height));
    return *bands_.back();
}

Band* Report::band(BandKind kind) const {
    // The first band of that kind; a later band of the same kind is never laid out.
    for (const auto& b : bands_)
        if (b->kind == kind)
            return b.get();
    return nullptr;
}

Element Report::element(std::string name, ElementKind kind, double left, double top, double width,
                        double height) const {
    Element e;
    e.name = std::move(name);
    e.kind = kind;
    e.left = left;
    e.top = top;
    e.width = width;
    e.height = height;
    e.font = font;
    return e;
}

double Report::toMillimetres(double value) const {
    return value * kMmPerInch / unitsPerInch(unit);
}

double Report::bandWidth() const {
    const double paper = orientation == Orientation::Portrait ? paperMm.width() : paperMm.height();
    // A4 portrait in pixels: (210 − 10 − 10) × 96 / 25.4 ≈ 718.11, floored to 718; the height
    // gives 277 × 96 / 25.4 ≈ 1046.9, floored to 1046.
    const double width = (paper - marginLeftMm - marginRightMm) * unitsPerInch(unit) / kMmPerInch;
    return unit == Unit::Pixels ? std::floor(width) : width;
}

double Report::pageHeight() const {
    const double paper = orientation == Orientation::Portrait ? paperMm.height() : paperMm.width();
    const double height = (paper - marginTopMm - marginBottomMm) * unitsPerInch(unit) / kMmPerInch;
    return unit == Unit::Pixels ? std::floor(height) : height;
}

Layout Report::layout() {
    // Runs before `now` is taken and before any band hook, once per layout.
    if (BeforePrint)
        BeforePrint();
    const data::FormatSettings& formats = data::formatSettings();
    // Taken once, so every date element on every page shows the same time.
    const QString now = QString::fromStdString(
        data::formatDateTime(formats.shortDateFormat + " " + formats.longTimeFormat, data::now()));
    const double width = bandWidth();
    // Report units to 96-dpi pixels: 1 for pixels, 96 / 25.4 ≈ 3.78 for millimetres.
    const double toPixels = kPixelsPerInch / unitsPerInch(unit);

    int pageNumber = 0;
    // Font metrics and fields per element, looked up once per layout.
    std::unordered_map<const Element*, QFontMetricsF> metrics;
    std::unordered_map<const Element*, const data::Field*> fields;
    auto metricsOf = [&](const Element& e) -> const QFontMetricsF& {
        auto it = metrics.find(&e);
        if (it == metrics.end())
            it = metrics.emplace(&e, QFontMetricsF(e.font, &measuringDevice())).first;
        return it->second;
    };
    auto textOf = [&](const Element& e) {
        // Other texts are recomputed each time, since the page number changes.
        if (e.kind != ElementKind::DataField)
            return elementText(e, dataSet, pageNumber, now);
        auto it = fields.find(&e);
        // Only the field lookup is cached; AsString is read on each call, giving the current row's
        // value.
        if (it == fields.end())
            it = fields
                     .emplace(&e, dataSet != nullptr && dataSet->Active() ? dataSet->FindField(e.dataField)
                                                                          : nullptr)
                     .first;
        return it->second != nullptr ? QString::fromStdString(it->second->AsString()) : QString();
    };
    // Whether a text is wider than its element; measured only when it might be.
    auto overflows = [&](const Element& e, const QString& text) {
        const QFontMetricsF& m = metricsOf(e);
        const double width = e.width * toPixels;
        // A cheap bound first: 10 characters with a widest glyph of 8 px need at most 80 px, so a
        // 100 px element is never measured exactly.
        if (text.size() * m.maxWidth() <= width)
            return false;
        return m.horizontalAdvance(text) > width;
    };
    // A caption wider than its element, widened to its text from the side its alignment
    // keeps, and moved back inside the band where it would run off an edge.
    auto widenedInside = [&](const Element& e, const QString& text, QRectF rect, double bandWidth) {
        const double textWidth = metricsOf(e).horizontalAdvance(text) / toPixels;
        double left = rect.left();
        if (e.alignment & Qt::AlignRight)
            left = rect.right() - textWidth;
        else if (e.alignment & Qt::AlignHCenter)
            left = rect.center().x() - textWidth / 2;
        // Clamped into the band: with a band 718 wide, a text 100 wide at 650 moves to 618; a text
        // wider than the band starts at 0.
        left = std::max(0.0, std::min(left, bandWidth - textWidth));
        return QRectF(left, rect.top(), textWidth, rect.height());
    };
    auto textHeight = [&](const Element& e, const QString& text) {
        return wrappedHeight(e.font, text, e.width * toPixels) / toPixels;
    };

    Layout out;
    double y = 0;

    // A band's height for the current row: a memo grows it to its whole text.
    auto heightOf = [&](const Band& band) {
        // The set height is a minimum; an enabled memo raises it to its top plus its wrapped
        // height.
        double h = band.height;
        for (const auto& e : band.elements())
            if (e->enabled && e->wordWrap)
                h = std::max(h, e->top + textHeight(*e, textOf(*e)));
        return h;
    };
    auto place = [&](Band& band, double top, double height) {
        Page& page = out.pages.back();
        // Pushed before the elements so the band's background is painted beneath them.
        if (band.color.isValid() || band.frameTop)
            page.items.push_back({&band, nullptr, QRectF(0, top, width, height), {}, false});
        for (const auto& e : band.elements()) {
            if (!e->enabled)
                continue;
            double left = e->left;
            if (e->alignToBand == BandAlign::Left)
                left = 0;
            else if (e->alignToBand == BandAlign::Right)
                left = width - e->width;
            Placed p{&band, e.get(), QRectF(left, top + e->top, e->width, e->height), {}, false};
            if (printsText(e->kind)) {
                p.text = textOf(*e);
                if (e->wordWrap)
                    p.rect.setHeight(std::max(e->height, height - e->top));
                else if (e->kind == ElementKind::DataField)
                    // A field's value keeps to its column; a caption prints whole.
                    p.clip = overflows(*e, p.text);
                else if (overflows(*e, p.text))
                    p.rect = widenedInside(*e, p.text, p.rect, width);
            }
            page.items.push_back(std::move(p));
        }
    };
    auto placeInFlow = [&](Band* band) {
        if (band == nullptr)
            return;
        // Runs before measuring, so the hook may change the band's elements and texts for this
        // row.
        if (band->BeforePrint)
            band->BeforePrint();
        const double h = heightOf(*band);
        place(*band, y, h);
        y += h;
    };

    Band* footer = band(BandKind::PageFooter);
    // Fixed from the bottom of the printable area: page height 1046 and a 40-high footer put it at
    // 1006.
    const double footerTop = pageHeight() - (footer != nullptr ? footer->height : 0);
    auto startPage = [&] {
        out.pages.push_back(Page{++pageNumber, {}});
        y = 0;
        // Missing bands are skipped; the present ones stack from the top.
        placeInFlow(band(BandKind::PageHeader));
        placeInFlow(band(BandKind::ColumnHeader));
    };
    auto endPage = [&] {
        if (footer == nullptr)
            return;
        if (footer->BeforePrint)
            footer->BeforePrint();
        // Placed at its set height; a memo on the footer does not grow it.
        place(*footer, footerTop, footer->height);
    };

    // Started before any row, so a report with no rows still has one page.
    startPage();
    Band* detail = band(BandKind::Detail);
    if (detail != nullptr && dataSet != nullptr && dataSet->Active()) {
        // Controls following the data set stay where they are while the rows are walked.
        const data::Bookmark current = dataSet->GetBookmark();
        dataSet->DisableControls();
        kdb::ScopeExit restore([&] {
            // The earlier row is restored only while its bookmark is still valid; controls are
            // re-enabled either way.
            if (dataSet->BookmarkValid(current))
                dataSet->GotoBookmark(current);
            dataSet->EnableControls();
        });
        const double firstDetail = y;
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
            if (detail->BeforePrint)
                detail->BeforePrint();
            // The hook runs per row before the band is measured.
            const double h = heightOf(*detail);
            // A band taller than a whole page still prints, cut at the footer.
            if (y + h > footerTop && y > firstDetail) {
                endPage();
                startPage();
            }
            place(*detail, y, h);
            y += h;
        }
    }
    // The last page gets its footer too.
    endPage();
    return out;
}

void Report::setUpPage(QPagedPaintDevice& device) const {
    // A size close to a standard paper snaps to that paper.
    const QPageSize size(paperMm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    device.setPageLayout(QPageLayout(
        size, orientation == Orientation::Portrait ? QPageLayout::Portrait : QPageLayout::Landscape,
        QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

void Report::paint(const Layout& layout, QPagedPaintDevice& device) {
    QPainter painter;
    if (!painter.begin(&device))
        throw std::runtime_error("the report cannot be painted on this device");
    // Report units to device dots: at 1200 dpi a pixel is 12.5 dots and a millimetre about 47.24.
    const double dpi = device.logicalDpiX();
    const double scale = dpi / unitsPerInch(unit);
    // Margins become an offset: 10 mm at 1200 dpi is about 472.4 dots.
    const QPointF origin(marginLeftMm / kMmPerInch * dpi, marginTopMm / kMmPerInch * dpi);
    auto onDevice = [&](const QRectF& r) {
        return QRectF(origin.x() + r.x() * scale, origin.y() + r.y() * scale, r.width() * scale,
                      r.height() * scale);
    };
    auto pen = [&](double points) {
        QPen p(Qt::black);
        // 72 points to the inch: a 1-point pen at 1200 dpi is about 16.7 dots wide.
        p.setWidthF(points * dpi / 72.0);
        return p;
    };

    bool first = true;
    for (const Page& page : layout.pages) {
        // begin() already opened the first page, so new pages come only between pages.
        if (!first)
            device.newPage();
        first = false;
        for (const Placed& item : page.items) {
            const QRectF r = onDevice(item.rect);
            if (item.element == nullptr) {
                if (item.band->color.isValid())
                    painter.fillRect(r, item.band->color);
                if (item.band->frameTop) {
                    painter.setPen(pen(1));
                    painter.drawLine(r.topLeft(), r.topRight());
                }
                continue;
            }
            const Element& e = *item.element;
            switch (e.kind) {
            case ElementKind::Line: {
                painter.setPen(pen(e.lineWidth));
                // A line is drawn horizontally through the middle of its rectangle.
                const double middle = r.top() + r.height() / 2;
                painter.drawLine(QPointF(r.left(), middle), QPointF(r.right(), middle));
                break;
            }
            case ElementKind::Image:
                // A null picture leaves its area empty.
                if (!e.picture.isNull())
                    painter.drawImage(r, e.picture);
                break;
            default:
                if (e.background.isValid())
                    painter.fillRect(r, e.background);
                painter.setFont(e.font);
                painter.setPen(Qt::black);
                if (e.wordWrap) {
                    QString body = item.text;
                    body.replace(QLatin1Char('\n'), QChar::LineSeparator);
                    painter.drawText(r, body, memoOption(e.alignment));
                } else {
                    // Qt cuts a text at its rectangle unless told not to.
                    painter.drawText(
                        r, static_cast<int>(e.alignment) | Qt::AlignTop | (item.clip ? 0 : Qt::TextDontClip),
                        item.text);
                }
                break;
            }
        }
    }
    painter.end();
}

void Report::writePdf(QIODevice& device) {
    const Layout pages = layout();
    QPdfWriter writer(&device);
    // Set before painting, so paint's logicalDpiX scale uses this resolution.
    writer.setResolution(kPdfResolution);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Keran"));
    setUpPage(writer);
    paint(pages, writer);
}

void Report::printToPdf(const std::string& path) {
    // QSaveFile writes to a temporary file and discards it unless commit succeeds, so a throw
    // inside writePdf leaves `path` untouched.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path + ": " + file.errorString().toStdString());
    writePdf(file);
    if (!file.commit())
        throw std::runtime_error("cannot write " + path + ": " + file.errorString().toStdString());
}

namespace {
PrinterSource& printerSource() {
    static PrinterSource source;
    return source;
}
} // namespace

std::unique_ptr<QPrinter> defaultPrinter() {
    // A replaced source wins, and its null result means no printer.
    if (printerSource())
        return printerSource()();
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // With no default, the first installed printer is used; with none installed the result is
    // null.
    if (info.isNull()) {
        const QList<QPrinterInfo> installed = QPrinterInfo::availablePrinters();
        if (installed.isEmpty())
            return nullptr;
        info = installed.first();
    }
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

PrinterSource setPrinterSource(PrinterSource source) {
    // The previous source is returned so the caller can restore it.
    return std::exchange(printerSource(), std::move(source));
}

void Report::print(QPrinter& printer) {
    const Layout pages = layout();
    // Full page plus zero margins puts the origin at the paper corner that paint offsets from.
    printer.setFullPage(true);
    printer.setDocName(title);
    setUpPage(printer);
    paint(pages, printer);
}

} // namespace report
