#pragma once
#include <QMetaType>

// The kinds of text that the playback front end sends with its info signal;
// the player bar derives from this so that playerWidget::INFOTYPE names them.
class playerWidgetBase
{
public:
    enum INFOTYPE
    {
        TITLE = 0,       // upper title line
        STREAMTITLE = 1, // lower line (stream title)
        POSITION = 2,    // position text
        BITRATE = 3,     // bit rate
        STATUS = 4,      // status text
        RECORDERROR = 5  // recording write error
    };
};

// Sent with queued signals and recorded by signal spies.
Q_DECLARE_METATYPE(playerWidgetBase::INFOTYPE)
