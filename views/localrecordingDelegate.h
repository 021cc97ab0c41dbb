#pragma once
#include "views/BroadcastDelegate.h"

// Tiles of the local recording lists; its class tells the list view the row kind.
class localrecordingDelegate : public BroadcastDelegate
{
    Q_OBJECT
public:
    explicit localrecordingDelegate(QObject* parent = nullptr)
        : BroadcastDelegate(parent)
    { }
};
