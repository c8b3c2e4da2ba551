// Date-time and time editors that hold day serials, as the viewer's period panels need.
// The date-time editor can be empty (the value zero, shown blank) and offers the
// clear, now and today actions of its context menu and its keys (Del, Ctrl+N, Ctrl+T).
#pragma once

#include "platform/data/variant.h"

#include <QDateTimeEdit>
#include <QTimeEdit>

namespace logviewer {

QDateTime ParaQDateTime(data::DateTime valor);
data::DateTime DeQDateTime(const QDateTime& valor);

class EditorDataHora : public QDateTimeEdit {
public:
    explicit EditorDataHora(QWidget* parent = nullptr);

    // Zero when empty.
    data::DateTime Data() const;
    void DefineData(data::DateTime valor);

    void Limpa() { DefineData(0); }
    void Agora();
    void Hoje();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Hours and minutes.
class EditorHorario : public QTimeEdit {
public:
    explicit EditorHorario(QWidget* parent = nullptr);
    // The time of day as a fraction of a day.
    data::DateTime Horario() const;
    // "HH24:MI" text, as the server writes it.
    void DefineHorario(const std::string& texto);
};

} // namespace logviewer
