// The visual template of plain windows: a window with the white toolbar strip.
#pragma once

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

#include <QVBoxLayout>

class TF_Global_Form5 : public ui::Form {
public:
    explicit TF_Global_Form5(QWidget* parent = nullptr);

    ui::ToolbarStrip* Panel_ToolBar;
    QWidget* Panel_TopToolBar;
    QWidget* ToolBar1;
    QFrame* Bevel_Panel;
    QWidget* Panel_Separator_1;

    // Below the strip: where subclasses put their controls.
    QVBoxLayout* ClientLayout;
};
