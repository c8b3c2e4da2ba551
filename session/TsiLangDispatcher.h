// The language dispatcher: the one active language (1 Portuguese, 2 Spanish, 3 English)
// that every translated window follows. Windows subscribe and are told when it changes.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace session {

class TsiLangDispatcher {
public:
    TsiLangDispatcher();

    int NumOfLanguages() const { return static_cast<int>(langNames_.size()); }
    const std::vector<std::string>& LangNames() const { return langNames_; }

    int ActiveLanguage() const { return active_; }
    // A number outside 1..NumOfLanguages selects language 1.
    void SetActiveLanguage(int language);
    const std::string& Language() const { return langNames_[static_cast<std::size_t>(active_ - 1)]; }

    int Subscribe(std::function<void(int language)> listener);
    void Unsubscribe(int id);

private:
    std::vector<std::string> langNames_;
    int active_ = 1;
    std::map<int, std::function<void(int)>> listeners_;
    int nextId_ = 1;
};

} // namespace session
