#pragma once

// The toolkit handles X events when the message loop finds its connection's socket readable,
// but its repaints read the socket too: an event that arrives just then waits in Xlib's queue
// with the socket drained, and while repaints follow one another (an edge scroll) it can wait
// for seconds. A button released during an edge scroll went unseen and the view ran on.
// Called from a short timer: hands waiting events to the toolkit's own X event handler.
void dispatchQueuedInput();
