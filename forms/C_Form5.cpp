/*
 * Sets up the simple window on top of the toolbar template: black text in place of the template's
 * white, a Sair button on the strip, and an Esc menu item that clicks that button. The create
 * handler lets pending events run, while the show and destroy handlers do nothing.
 */
#include "forms/C_Form5.h"

#include "platform/ui/application.h"

TF_Single_Form5::TF_Single_Form5(QWidget* parent) : TF_Global_Form5(parent) {
    setObjectName("F_Single_Form5");
    SetClientSize(398, 210, false);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    KeyPreview = true;

    B_Sair = Panel_ToolBar->AddButton("B_Sair", "&Sair", "Fechar a tela");
    PopupMenu3 = new ui::PopupMenu(this, "PopupMenu3");
    // Esc reaches the window through this popup item, which is attached to the whole form, rather
    // than through the key handler.
    Sair1 = PopupMenu3->AddItem("Sair1", "&Sair", QKeySequence(Qt::Key_Escape));
    PopupMenu3->Attach(this);

    B_Sair->OnClick = ui::method(this, &TF_Single_Form5::B_SairClick);
    Sair1->OnClick = ui::method(this, &TF_Single_Form5::Sair1Click);
    OnCreate = ui::method(this, &TF_Single_Form5::FormCreate);
    OnShow = ui::method(this, &TF_Single_Form5::FormShow);
    OnDestroy = ui::method(this, &TF_Single_Form5::FormDestroy);
    OnKeyPress = [this](QObject* sender, QChar& key) { FormKeyPress(sender, key); };
}

void TF_Single_Form5::B_SairClick(QObject*) {
    Close();
}

// Esc and the button behave alike, also when a subclass rebinds the button.
void TF_Single_Form5::Sair1Click(QObject*) {
    B_Sair->Click();
}

// Windows already on screen repaint before this one builds its contents.
void TF_Single_Form5::FormCreate(QObject*) {
    ui::Application::Instance().ProcessMessages();
}

void TF_Single_Form5::FormShow(QObject*) {}

void TF_Single_Form5::FormDestroy(QObject*) {}

void TF_Single_Form5::FormKeyPress(QObject*, QChar& Key) {
    ApplyEnterRule(Key, true);
}
