/*
 * Implements the language dispatcher, its fallback to a built-in dispatcher, the per-window
 * translator, and helpers that set or read a caption by object kind. A translator subscribes to
 * its source when built. Each caption or hint gets the current language's text when it is
 * registered, and every registered item is set again whenever the source notifies. The translator
 * unsubscribes when it follows another source or is destroyed. Stored language numbers are always
 * normalised to 1..3.
 */
#include "platform/ui/language.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include <utility>

namespace ui {

namespace {
int normalised(int language) {
    // Relies on Portuguese (1) to English (3) being contiguous, so 0 or 4 become Portuguese.
    return language >= Portuguese && language <= English ? language : Portuguese;
}

LanguageDispatcher& builtInDispatcher() {
    static LanguageDispatcher dispatcher;
    return dispatcher;
}

LanguageSource* mainSource = nullptr;
} // namespace

void LanguageDispatcher::SetActiveLanguage(int language) {
    active_ = normalised(language);
    // Looping over the copy keeps the loop valid if listeners_ changes; a listener added during
    // the loop is not called until the next change.
    auto listeners = listeners_; // a listener may unsubscribe while being told
    for (auto& [token, listener] : listeners)
        listener(active_);
}

QString LanguageDispatcher::LanguageName() const {
    return LanguageName(active_);
}

QString LanguageDispatcher::LanguageName(int language) {
    switch (normalised(language)) {
    case Spanish:
        return QStringLiteral("Spanish");
    case English:
        return QStringLiteral("English");
    default:
        return QStringLiteral("Portuguese");
    }
}

int LanguageDispatcher::Subscribe(std::function<void(int)> listener) {
    // Tokens start at 1 and only grow, so a removed token is never handed out again; unsubscribing
    // an unknown token erases nothing.
    listeners_[next_] = std::move(listener);
    return next_++;
}

void LanguageDispatcher::Unsubscribe(int token) {
    listeners_.erase(token);
}

LanguageSource& mainLanguageSource() {
    // Setting nullptr again brings back the built-in dispatcher; the installed source is not owned
    // here.
    return mainSource != nullptr ? *mainSource : builtInDispatcher();
}

void setMainLanguageSource(LanguageSource* source) {
    mainSource = source;
}

QString Texts::In(int language) const {
    // Any other number, including Portuguese or an out-of-range value, gives the Portuguese text.
    if (language == Spanish && !es.isEmpty())
        return es;
    if (language == English && !en.isEmpty())
        return en;
    return pt;
}

Translator::Translator(QObject* owner, LanguageSource* source) : QObject(owner) {
    // The source is chosen now, so a later setMainLanguageSource does not move translators that
    // already exist.
    Follow(source != nullptr ? source : &mainLanguageSource());
}

Translator::~Translator() {
    if (source_ != nullptr)
        source_->Unsubscribe(token_);
}

void Translator::Follow(LanguageSource* source) {
    if (source_ != nullptr)
        source_->Unsubscribe(token_);
    source_ = source;
    if (source_ != nullptr) {
        // The listener captures this, so the destructor's Unsubscribe is what stops calls into a
        // destroyed translator.
        token_ = source_->Subscribe([this](int language) { Apply(language); });
        language_ = normalised(source_->ActiveLanguage());
    }
}

void Translator::Caption(QObject* target, Texts texts) {
    setCaption(target, texts.In(language_));
    // The QPointer lets Apply skip targets deleted after registration.
    items_.push_back({target, false, std::move(texts)});
}

void Translator::Hint(QObject* target, Texts texts) {
    if (auto* w = qobject_cast<QWidget*>(target))
        w->setToolTip(texts.In(language_));
    items_.push_back({target, true, std::move(texts)});
}

void Translator::Text(const QString& id, Texts texts) {
    // Registering an id again replaces its texts.
    texts_[id] = std::move(texts);
}

QString Translator::Text(const QString& id) const {
    auto it = texts_.find(id);
    // An unregistered id gives an empty string.
    return it == texts_.end() ? QString() : it->second.In(language_);
}

void Translator::Apply(int language) {
    language_ = normalised(language);
    for (auto& item : items_) {
        if (item.target.isNull())
            continue;
        if (item.isHint) {
            if (auto* w = qobject_cast<QWidget*>(item.target.data()))
                w->setToolTip(item.texts.In(language_));
        } else {
            setCaption(item.target, item.texts.In(language_));
        }
    }
}

void setCaption(QObject* target, const QString& caption) {
    // QLabel and QGroupBox are widgets too, so their checks must come before the QWidget fallback;
    // any other object is left unchanged.
    if (auto* b = qobject_cast<QAbstractButton*>(target))
        b->setText(caption);
    else if (auto* a = qobject_cast<QAction*>(target))
        a->setText(caption);
    else if (auto* l = qobject_cast<QLabel*>(target))
        l->setText(caption);
    else if (auto* g = qobject_cast<QGroupBox*>(target))
        g->setTitle(caption);
    else if (auto* w = qobject_cast<QWidget*>(target))
        w->setWindowTitle(caption);
}

QString captionOf(const QObject* target) {
    if (auto* b = qobject_cast<const QAbstractButton*>(target))
        return b->text();
    if (auto* a = qobject_cast<const QAction*>(target))
        return a->text();
    if (auto* l = qobject_cast<const QLabel*>(target))
        return l->text();
    if (auto* g = qobject_cast<const QGroupBox*>(target))
        return g->title();
    if (auto* w = qobject_cast<const QWidget*>(target))
        return w->windowTitle();
    return {};
}

namespace {
ToolkitTranslation& toolkitTranslation() {
    static ToolkitTranslation translation;
    return translation;
}
} // namespace

void setToolkitTranslation(ToolkitTranslation translation) {
    toolkitTranslation() = std::move(translation);
}

QString toolkitText(const char* id, const QString& fallback) {
    // With no translation installed, the fallback is returned as given.
    return toolkitTranslation() ? toolkitTranslation()(id, fallback) : fallback;
}

} // namespace ui
