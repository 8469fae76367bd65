#pragma once
// The entry points of libkvSUBINTR.so as the host calls them: looked up by their plain names
// (C linkage), with the arguments the host passes.
//
// Show_SUBINTR      creates the main settings window, unshown, owned by the application;
//                   AResult (when given) is set to 0.
// SHOW_SUBINTRSZ    creates the settings list inside AOwner (its parent, filled) and asks
//                   ACode(AData, &params) for the query whenever the list loads or exports;
//                   the frame dies with AOwner, and the object behind AData must outlive it.
// dbsx              opens one setting, key [L_ID, L_ZTBH], for verification; true when the
//                   operator verified it and the host accepted it.
//
// Loading the library opens the shared settings block of the host (the process id is the
// host's handle); unloading closes it.

#include <QObject>
#include <QString>

#include "Variant.h"

class QWidget;

extern "C" {

// The query supplier of an embedded list: fills *params with the list's query text (it comes
// in empty) and returns true, or returns false to load nothing.
using TGetParamsCode = bool (*)(void* data, QString* params);

using ShowSUBINTRFunc = QWidget* (*)(const QString& AParam, int AValue, int* AResult);
using ShowSUBINTRSZFunc = QWidget* (*)(QWidget* AOwner, int AValue, TGetParamsCode ACode, void* AData);
using DbsxFunc = bool (*)(int AReserved1, Variant AKey, int AReserved2, int AReserved3);

}

// What the host may ask the main settings window for through qobject_cast. The window's
// lifetime stays with its owner.
class IModuleWindow {
public:
    virtual ~IModuleWindow() = default;
    virtual QObject* GetModuleObject() = 0; // always nullptr
    virtual void RebuildTree() = 0;         // rebuilds the category tree as showing the window does
};

#define IModuleWindow_iid "{49ABFB68-728E-467A-95FF-FA0C042DD4B4}"
Q_DECLARE_INTERFACE(IModuleWindow, IModuleWindow_iid)
