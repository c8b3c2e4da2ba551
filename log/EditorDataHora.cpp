/*
 * Converts between day serials and QDateTime through the data library's decode and encode, down to
 * the second. The date-time editor takes its minimum, 30/12/1899 00:00 (serial zero), as its empty
 * state: the blank special text shows there, and Data and DefineData map it to and from zero. The
 * time editor gives its time as a fraction of a day.
 */
#include "log/EditorDataHora.h"

#include <QAction>
#include <QKeyEvent>

#include <cmath>

namespace logviewer {

namespace {
// Day serial zero: the empty value, shown as a blank.
const QDateTime kVazio(QDate(1899, 12, 30), QTime(0, 0));
} // namespace

QDateTime ParaQDateTime(data::DateTime valor) {
    const data::DateTimeParts p = data::decodeDateTime(valor);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

data::DateTime DeQDateTime(const QDateTime& valor) {
    const QDate d = valor.date();
    const QTime t = valor.time();
    return data::encodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

EditorDataHora::EditorDataHora(QWidget* parent) : QDateTimeEdit(parent) {
    setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
    setCalendarPopup(true);
    // Qt shows the special text when the value equals the minimum, so the minimum doubles as the
    // blank value.
    setMinimumDateTime(kVazio);
    setSpecialValueText(QStringLiteral(" "));
    setDateTime(kVazio);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto acao = [this](const QString& texto, auto fn) {
        auto* a = new QAction(texto, this);
        connect(a, &QAction::triggered, this, fn);
        addAction(a);
    };
    acao(QStringLiteral("Limpar"), [this] { Limpa(); });
    acao(QStringLiteral("Agora"), [this] { Agora(); });
    acao(QStringLiteral("Hoje"), [this] { Hoje(); });
}

data::DateTime EditorDataHora::Data() const {
    // The empty state reads as exactly zero instead of whatever the conversion gives.
    return dateTime() == kVazio ? 0 : DeQDateTime(dateTime());
}

void EditorDataHora::DefineData(data::DateTime valor) {
    setDateTime(valor == 0 ? kVazio : ParaQDateTime(valor));
}

void EditorDataHora::Agora() {
    // Whole minutes only, as the display shows: 10:37:45 becomes 10:37:00.
    DefineData(std::floor(data::now() * 1440) / 1440);
}

void EditorDataHora::Hoje() {
    DefineData(data::today());
}

void EditorDataHora::keyPressEvent(QKeyEvent* event) {
    // Only a plain Del clears; Del with a modifier goes on to the standard handling.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        Limpa();
        return;
    }
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_N) {
        Agora();
        return;
    }
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_T) {
        Hoje();
        return;
    }
    QDateTimeEdit::keyPressEvent(event);
}

EditorHorario::EditorHorario(QWidget* parent) : QTimeEdit(parent) {
    setDisplayFormat(QStringLiteral("HH:mm"));
}

data::DateTime EditorHorario::Horario() const {
    const QTime t = time();
    // Seconds are ignored: 06:30 gives 390 / 1440, about 0.2708.
    return (t.hour() * 60 + t.minute()) / 1440.0;
}

void EditorHorario::DefineHorario(const std::string& texto) {
    setTime(QTime::fromString(QString::fromStdString(texto), QStringLiteral("HH:mm")));
}

} // namespace logviewer
