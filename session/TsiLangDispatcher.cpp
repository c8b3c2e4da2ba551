/*
 * Keeps the active language number and calls every subscribed listener with the new number when it
 * changes; ids come from a counter, so a subscription can be dropped by its id.
 */
#include "session/TsiLangDispatcher.h"

namespace session {

TsiLangDispatcher::TsiLangDispatcher() : langNames_{"Portuguese", "Spanish", "English"} {}

void TsiLangDispatcher::SetActiveLanguage(int language) {
    if (language < 1 || language > NumOfLanguages())
        language = 1;
    if (language == active_)
        return;
    active_ = language;
    // The ids are copied first and each is looked up again, so a listener may unsubscribe itself
    // or others during the round without breaking the loop.
    std::vector<int> ids;
    for (const auto& [id, l] : listeners_)
        ids.push_back(id);
    for (int id : ids) {
        auto it = listeners_.find(id);
        if (it != listeners_.end() && it->second)
            it->second(active_);
    }
}

int TsiLangDispatcher::Subscribe(std::function<void(int)> listener) {
    const int id = nextId_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void TsiLangDispatcher::Unsubscribe(int id) {
    listeners_.erase(id);
}

} // namespace session
