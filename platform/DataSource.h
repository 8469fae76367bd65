#pragma once
// TDataSource: ties a data set to data-aware controls. It passes the data set's
// notifications on to its links (the grid) and raises OnDataChange / OnStateChange.

#include "ADODataSet.h"
#include "Classes.h"

#include <QObject>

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
