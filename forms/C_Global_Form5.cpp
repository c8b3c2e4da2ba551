/*
 * Builds the plain window template: a white-text window whose vertical layout holds the toolbar
 * strip, with a one-wide separator, above a client layout for subclasses.
 */
#include "forms/C_Global_Form5.h"

TF_Global_Form5::TF_Global_Form5(QWidget* parent) : ui::Form(parent) {
    setObjectName("F_Global_Form5");
    setWindowTitle("<Inserir um Título>");
    SetClientSize(398, 210, true);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel_ToolBar = new ui::ToolbarStrip(this);
    Panel_TopToolBar = Panel_ToolBar->Panel_TopToolBar;
    ToolBar1 = Panel_ToolBar->ToolBar1;
    Bevel_Panel = Panel_ToolBar->Bevel_Panel;
    Panel_Separator_1 = Panel_ToolBar->AddSeparator("Panel_Separator_1", 1);
    layout->addWidget(Panel_ToolBar);
    // The client layout gets stretch 1, so it takes the height the strip leaves.
    ClientLayout = new QVBoxLayout();
    ClientLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(ClientLayout, 1);
    layout->addStretch(0); // keeps the toolbar on top while the client area is empty
}
