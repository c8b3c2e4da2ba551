// The pages of a PDF file as the file itself declares them: one page object each, with
// its media box in points. Enough to check what a report wrote without a PDF library.
#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QSizeF>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace reporttest {

inline std::vector<QSizeF> pdfPageSizes(const QByteArray& pdf) {
    std::vector<QSizeF> sizes;
    // A page object: "/Type /Page" (not "/Pages") up to its "endobj".
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)(.*?)endobj"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression box(
        QStringLiteral("/MediaBox\\s*\\[\\s*([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)\\s*\\]"));
    for (auto it = page.globalMatch(QString::fromLatin1(pdf)); it.hasNext();) {
        const QRegularExpressionMatch m = box.match(it.next().captured(1));
        if (m.hasMatch())
            sizes.emplace_back(m.captured(3).toDouble() - m.captured(1).toDouble(),
                               m.captured(4).toDouble() - m.captured(2).toDouble());
        else
            sizes.emplace_back();
    }
    return sizes;
}

inline QByteArray readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
}

// A4 in points, portrait.
inline constexpr double kA4Width = 595.28;
inline constexpr double kA4Height = 841.89;

} // namespace reporttest
