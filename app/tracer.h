// The picture traced by the tracer's threads while the keys go on: asked
// for at a change, taken by the key loop pass by pass as the threads end
// them (coarse, one ray a block of 4x4 pixels, then full).
#pragma once

#include "app/session.h"

// A trace of the COUNT records as they are now (copied into the sketch),
// seen from EYE, WIDTH x HEIGHT pixels; the trace under way is dropped.
// Without threads it is traced here and shown at once.
void ask_trace(PictureState& p, const ObjectRecord* records, int count, const Eye& eye, int width, int height);
// The newest pass that is whole goes into p.picture; false when it has none newer.
bool take_trace(PictureState& p);
// Until the last trace asked for is whole, then taken.
void wait_trace(PictureState& p);
// The picture shows less than the full pass of the last trace asked for.
bool tracing(const PictureState& p);
