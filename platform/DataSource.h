#pragma once
// TDataSource: ties a data set to data-aware controls. It passes the data set's
// notifications on to its links (the grid) and raises OnDataChange / OnStateChange.

#include "ADODataSet.h"
#include "Classes.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* parent = nullptr);
    ~TDataSource() override;

    TADODataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TADODataSet* dataSet); // nullptr detaches
    TDataSetState State() const { return m_dataSet ? m_dataSet->State() : dsInactive; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);

    // Rows changed or the record moved (field = nullptr) or a value changed (its field).
    std::function<void(QObject* sender, TField* field)> OnDataChange;
    TNotifyEvent OnStateChange;

    // Called by the data set.
    void DataEvent(TDataEvent event, TField* field);

private:
    friend class TDataLink;
    void addLink(TDataLink* link);
    void removeLink(TDataLink* link);

    TADODataSet* m_dataSet = nullptr;
    bool m_enabled = true;
    std::vector<TDataLink*> m_links;
};

// Disables a data set's controls while alive (nested: each scope adds one level) and enables
// them again on every way out, if the data set still exists. Nothing happens for nullptr.
class TDisabledControlsScope {
public:
    explicit TDisabledControlsScope(TADODataSet* dataSet) : m_dataSet(dataSet)
    {
        if (dataSet)
            dataSet->DisableControls();
    }
    ~TDisabledControlsScope()
    {
        if (m_dataSet)
            m_dataSet->EnableControls();
    }
    TDisabledControlsScope(const TDisabledControlsScope&) = delete;
    TDisabledControlsScope& operator=(const TDisabledControlsScope&) = delete;

private:
    QPointer<TADODataSet> m_dataSet;
};
