#pragma once
#include "views/BroadcastDelegate.h"

// Tiles of the Funkwolke recording lists; its class tells the list view the row kind.
class cloudrecordingDelegate : public BroadcastDelegate
{
    Q_OBJECT
public:
    explicit cloudrecordingDelegate(QObject* parent = nullptr)
        : BroadcastDelegate(parent)
    { }
};
