#pragma once

// The view's display modes as the image library needs them (the export keeps what the view
// shows): 0-2 show one 8-bit channel (red, green, blue), 3 colour, 4 gray, 5 16-bit gray,
// 6 16-bit colour, 7-9 one 16-bit channel.

// The channel a display mode isolates: 0 red, 1 green, 2 blue, or -1 for none.
constexpr int isolatedChannelOf(int displayMode)
{
    switch (displayMode)
    {
    case 0:
    case 7:
        return 0;
    case 1:
    case 8:
        return 1;
    case 2:
    case 9:
        return 2;
    default:
        return -1;
    }
}
