/*
 * Stands between one data set and the links of its controls: a notification goes first to the
 * links, then to the OnStateChange or OnDataChange handler. The data set keeps its own record of
 * attached sources, so a switch detaches from the old one before attaching to the new.
 * Notifications walk a copy of m_links, because a link's reaction may add or remove links.
 */
#include "DataSource.h"

#include <algorithm>

TDataSource::TDataSource(QObject* parent) : QObject(parent) {}

TDataSource::~TDataSource()
{
    if (m_dataSet)
        m_dataSet->DetachDataSource(this);
    // Only the back pointers are cleared, with no ActiveChanged: a link that outlives the source
    // then holds nullptr instead of a dangling pointer.
    const std::vector<TDataLink*> links = m_links;
    for (TDataLink* l : links)
        l->m_dataSource = nullptr;
}

void TDataSource::SetDataSet(TADODataSet* dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->DetachDataSource(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->AttachDataSource(this);
    // While the source is disabled this returns at once; the links then learn of the new data set
    // from the ActiveChanged that SetEnabled sends.
    DataEvent(deUpdateState, nullptr);
}

void TDataSource::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    const std::vector<TDataLink*> links = m_links;
    for (TDataLink* l : links)
        if (std::find(m_links.begin(), m_links.end(), l) != m_links.end())
            l->ActiveChanged();
}

void TDataSource::addLink(TDataLink* link)
{
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end())
        m_links.push_back(link);
}

void TDataSource::removeLink(TDataLink* link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

void TDataSource::DataEvent(TDataEvent event, TField* field)
{
    if (!m_enabled)
        return;
    // A handler may unlink a control; only links still present are told.
    const std::vector<TDataLink*> links = m_links;
    auto each = [&](auto&& fn) {
        for (TDataLink* l : links)
            if (std::find(m_links.begin(), m_links.end(), l) != m_links.end())
                fn(l);
    };
    switch (event) {
    case deUpdateState:
        each([](TDataLink* l) { l->ActiveChanged(); });
        if (OnStateChange)
            OnStateChange(this);
        return;
    case deDataSetChange:
        each([](TDataLink* l) { l->DataSetChanged(); });
        break;
    case deDataSetScroll:
        each([](TDataLink* l) { l->DataSetScrolled(); });
        break;
    case deRecordChange:
        each([field](TDataLink* l) { l->RecordChanged(field); });
        break;
    case deLayoutChange:
        each([](TDataLink* l) { l->LayoutChanged(); });
        break;
    }
    if (OnDataChange)
        OnDataChange(this, event == deRecordChange ? field : nullptr);
}
