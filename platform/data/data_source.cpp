/*
 * Keeps each DataSource listed in its query's sources, so the query, a friend, can call
 * stateChanged, dataChanged and updateRecord, which pass the news to the owner's handler first and
 * then to each subscribed control in id order. Controls are kept in a map by id. Disabling stops
 * data and record news, and State then reports Inactive to everyone.
 */
#include "platform/data/data_source.h"

#include <algorithm>

namespace data {

DataSource::DataSource(Query* dataSet) {
    SetDataSet(dataSet);
}

DataSource::~DataSource() {
    // The owner's handlers may already be gone: only the controls are told.
    if (dataSet_) {
        auto& v = dataSet_->sources_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    // The map is moved out and cleared before any call, so a destroyed handler that calls
    // Unsubscribe finds an empty map instead of erasing the entry being looped over.
    std::map<int, Observer> observers = std::move(observers_);
    observers_.clear();
    for (auto& [id, o] : observers)
        if (o.destroyed)
            o.destroyed();
}

void DataSource::SetDataSet(Query* dataSet) {
    if (dataSet == dataSet_)
        return;
    // The source leaves the old query's list before joining the new one, and the change is
    // announced even for a null query, so controls then see Inactive.
    if (dataSet_) {
        auto& v = dataSet_->sources_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->sources_.push_back(this);
    stateChanged();
}

DataSetState DataSource::State() const {
    return dataSet_ && enabled_ ? dataSet_->State() : DataSetState::Inactive;
}

void DataSource::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    stateChanged();
}

int DataSource::Subscribe(Observer observer) {
    // Ids start at 1 and only grow, so an id once returned never names a later subscriber.
    const int id = nextId_++;
    observers_.emplace(id, std::move(observer));
    return id;
}

void DataSource::Unsubscribe(int id) {
    observers_.erase(id);
}

// Observers may unsubscribe while being told, so each is looked up again.
void DataSource::stateChanged() {
    if (OnStateChange)
        OnStateChange(*this);
    // A callback may subscribe or unsubscribe, which would break an iterator over observers_, so
    // the ids are copied first; a control added during the loop is not told this time.
    std::vector<int> ids;
    for (const auto& [id, o] : observers_)
        ids.push_back(id);
    for (int id : ids) {
        auto it = observers_.find(id);
        if (it != observers_.end() && it->second.stateChanged)
            it->second.stateChanged();
    }
}

void DataSource::dataChanged(Field* field) {
    // Unlike stateChanged, this is silent while disabled; the state change that SetEnabled
    // announces lets controls catch up.
    if (!enabled_)
        return;
    if (OnDataChange)
        OnDataChange(*this, field);
    std::vector<int> ids;
    for (const auto& [id, o] : observers_)
        ids.push_back(id);
    for (int id : ids) {
        auto it = observers_.find(id);
        if (it != observers_.end() && it->second.dataChanged)
            it->second.dataChanged(field);
    }
}

void DataSource::updateRecord() {
    if (!enabled_)
        return;
    // There is no owner handler for this step: only the controls are told, each storing its
    // pending text before the query posts.
    std::vector<int> ids;
    for (const auto& [id, o] : observers_)
        ids.push_back(id);
    for (int id : ids) {
        auto it = observers_.find(id);
        if (it != observers_.end() && it->second.updateRecord)
            it->second.updateRecord();
    }
}

} // namespace data
