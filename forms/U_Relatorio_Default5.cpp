/*
 * Sets up the default report template in pixels. The page header carries a logo, a right-aligned
 * title and a disabled rule. The footer carries the product label, the emission date-time and the
 * page number. The report's before-print event and the header band's before-print event both call
 * CarregaLogotipo, which replaces the design picture with the company logo at most once, guarded
 * by the image's Tag.
 */
#include "forms/U_Relatorio_Default5.h"

#include "session/U_KERAN.h"

#include <QPainter>

namespace {

// The picture that fills the logo slot until the report runs; it never prints, since
// the first before-print event replaces it with the company's logo or nothing.
QImage designPicture() {
    // The border is drawn at 152 by 73 so that its right and bottom lines fall on the image's last
    // pixel column and row.
    QImage image(153, 74, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QColor(0x00, 0x00, 0x80));
    painter.drawRect(0, 0, 152, 73);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("KERAN"));
    return image;
}

} // namespace

TF_Relatorio_Default5::TF_Relatorio_Default5() : QuickRep(report::Unit::Pixels) {
    using report::BandAlign;
    using report::BandKind;
    using report::ElementKind;

    QuickRep.font.setFamily(QStringLiteral("Arial"));
    // Heights of 13 and 19 pixels at 96 dots per inch, in points.
    QuickRep.font.setPointSizeF(9.75);
    QuickRep.title = QStringLiteral("Visualização");
    // The handlers capture this. Copying is deleted, so a captured pointer cannot end up belonging
    // to a copy.
    QuickRep.BeforePrint = [this] { QuickRepBeforePrint(); };

    QRBand2 = &QuickRep.addBand("QRBand2", BandKind::PageHeader, 56);
    QRBand2->BeforePrint = [this] { QRBand2BeforePrint(); };
    QRBand4 = &QuickRep.addBand("QRBand4", BandKind::PageFooter, 33);

    // Every footer item sits at top 8 with height 17 and a 10-point font; only the horizontal
    // place and the width vary.
    auto footerItem = [this](const char* name, ElementKind kind, double left, double width,
                             const char* caption) {
        report::Element e = QuickRep.element(name, kind, left, 8, width, 17);
        e.caption = QString::fromUtf8(caption);
        e.font.setPointSize(10);
        return &QRBand4->add(std::move(e));
    };
    QRLabel4 = footerItem("QRLabel4", ElementKind::Label, 0, 189, " KERAN - Sistemas Corporativos");
    // QRLabel4 follows the band's left edge, while QRSysData2 and the title follow its right edge;
    // the other items keep fixed lefts, which derived reports shift themselves.
    QRLabel4->alignToBand = BandAlign::Left;
    QRLabel4->background = Qt::white;
    QRLabel5 = footerItem("QRLabel5", ElementKind::Label, 388, 56, "Emissão:");
    QRSysData1 = footerItem("QRSysData1", ElementKind::SysDateTime, 446, 68, "");
    QRLabel6 = footerItem("QRLabel6", ElementKind::Label, 624, 45, "Página:");
    QRSysData2 = footerItem("QRSysData2", ElementKind::SysPageNumber, 672, 46, "");
    QRSysData2->alignToBand = BandAlign::Right;
    QRSysData2->alignment = Qt::AlignRight;

    report::Element titulo = QuickRep.element("QRLabel1", ElementKind::Label, 561, 26, 157, 23);
    titulo.caption = QStringLiteral("Título do Relatório");
    titulo.alignToBand = BandAlign::Right;
    titulo.alignment = Qt::AlignRight;
    titulo.font.setFamily(QStringLiteral("Arial"));
    titulo.font.setPointSizeF(14);
    titulo.background = Qt::white;
    QRLabel1 = &QRBand2->add(std::move(titulo));

    report::Element logo = QuickRep.element("QRImage1", ElementKind::Image, 4, 2, 145, 47);
    logo.picture = designPicture();
    QRImage1 = &QRBand2->add(std::move(logo));

    QRShape2 = &QRBand2->add(QuickRep.element("QRShape2", ElementKind::Line, 0, 49, 718, 5));
    ShapeRodape = &QRBand4->add(QuickRep.element("ShapeRodape", ElementKind::Line, 0, 4, 718, 3));
    ShapeRodape->enabled = false;
}

TF_Relatorio_Default5::~TF_Relatorio_Default5() = default;

void TF_Relatorio_Default5::QuickRepBeforePrint() {
    CarregaLogotipo();
}

void TF_Relatorio_Default5::QRBand2BeforePrint() {
    CarregaLogotipo();
}

void TF_Relatorio_Default5::CarregaLogotipo() {
    // A disabled image keeps the design picture. Tag is set to 1 before the load, so a failed load
    // is not retried, and the second event finds it done.
    if (!QRImage1->enabled || QRImage1->Tag != 0)
        return;
    QRImage1->Tag = 1;
    // A logo that cannot be read only means none prints: the failure is not reported.
    try {
        const std::unique_ptr<TBitmap> logo = LogotipoEmpresa();
        // A missing logo, or bytes that loadFromData cannot read, leaves a null image, which
        // replaces the design picture with nothing.
        QImage picture;
        if (logo != nullptr)
            picture.loadFromData(reinterpret_cast<const uchar*>(logo->Data.data()),
                                 static_cast<int>(logo->Data.size()));
        QRImage1->picture = picture;
    } catch (...) {
    }
}
