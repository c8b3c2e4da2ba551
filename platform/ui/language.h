// Languages of the user interface (1 Portuguese, 2 Spanish, 3 English), the dispatcher
// that holds the active one, and the per-window translator that follows a dispatcher.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace ui {

enum Language : int { Portuguese = 1, Spanish = 2, English = 3 };

// What a translator needs from a dispatcher: the active language and a notification
// when it changes. Any dispatcher object can offer it.
class LanguageSource {
public:
    virtual ~LanguageSource() = default;
    virtual int ActiveLanguage() const = 0;
    // Returns a token for unsubscribe().
    virtual int Subscribe(std::function<void(int language)> listener) = 0;
    virtual void Unsubscribe(int token) = 0;
};

// A dispatcher with the three languages; setting the active language notifies every
// follower at once. Numbers outside 1..3 fall back to Portuguese.
class LanguageDispatcher : public LanguageSource {
public:
    int ActiveLanguage() const override { return active_; }
    void SetActiveLanguage(int language);
    QString LanguageName() const;
    static QString LanguageName(int language);

    int Subscribe(std::function<void(int)> listener) override;
    void Unsubscribe(int token) override;

private:
    int active_ = Portuguese;
    int next_ = 1;
    std::map<int, std::function<void(int)>> listeners_;
};

// The dispatcher translators follow when none is named: the session sets it to its
// own; until then a built-in dispatcher stands in.
LanguageSource& mainLanguageSource();
void setMainLanguageSource(LanguageSource* source);

// The toolkit's own texts (the buttons of message boxes) follow a translation the
// session may install: it gives the translated text of `id`, or `fallback`.
using ToolkitTranslation = std::function<QString(const char* id, const QString& fallback)>;
void setToolkitTranslation(ToolkitTranslation translation);
QString toolkitText(const char* id, const QString& fallback);

// Three texts of one item; an empty Spanish or English text keeps the Portuguese one.
struct Texts {
    QString pt, es, en;
    QString In(int language) const;
};

// The translation component of one window: captions, hints and named texts in three
// languages, applied whenever the followed dispatcher changes language.
class Translator : public QObject {
public:
    explicit Translator(QObject* owner, LanguageSource* source = nullptr);
    ~Translator() override;

    void Follow(LanguageSource* source);
    int Language() const { return language_; }

    // Caption of a button, action, label, check box or window (window title).
    void Caption(QObject* target, Texts texts);
    // Tool tip of a control.
    void Hint(QObject* target, Texts texts);
    // A named text such as "IDS_0".
    void Text(const QString& id, Texts texts);
    QString Text(const QString& id) const;

    // Applies the texts of `language` (also called by the dispatcher).
    void Apply(int language);

private:
    struct Item {
        QPointer<QObject> target;
        bool isHint;
        Texts texts;
    };
    std::vector<Item> items_;
    std::map<QString, Texts> texts_;
    LanguageSource* source_ = nullptr;
    int token_ = 0;
    int language_ = Portuguese;
};

// Sets a caption on whatever kind of object carries one.
void setCaption(QObject* target, const QString& caption);
QString captionOf(const QObject* target);

} // namespace ui
