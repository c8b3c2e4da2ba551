// The one bridge between a query and the controls that show it: controls subscribe here
// and hear about state changes (open, close, edit, insert, browse) and data changes
// (a scroll or a new result: no field; an edited field: that field).
#pragma once

#include "platform/data/query.h"

#include <functional>
#include <map>

namespace data {

class DataSource {
public:
    explicit DataSource(Query* dataSet = nullptr);
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    std::string Name;

    Query* DataSet() const { return dataSet_; }
    void SetDataSet(Query* dataSet);
    DataSetState State() const;

    // While disabled, nothing is passed on; enabling again announces a state change.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    // The owner's handlers.
    std::function<void(DataSource&)> OnStateChange;
    std::function<void(DataSource&, Field*)> OnDataChange;

    // Controls. updateRecord runs before a post: a control stores its pending text.
    // destroyed runs when the data source goes away, so a control forgets it; the
    // subscription ends with it.
    struct Observer {
        std::function<void()> stateChanged;
        std::function<void(Field*)> dataChanged;
        std::function<void()> updateRecord;
        std::function<void()> destroyed;
    };
    int Subscribe(Observer observer);
    void Unsubscribe(int id);

private:
    friend class Query;
    void stateChanged();
    void dataChanged(Field* field);
    void updateRecord();

    Query* dataSet_ = nullptr;
    bool enabled_ = true;
    std::map<int, Observer> observers_;
    int nextId_ = 1;
};

} // namespace data
