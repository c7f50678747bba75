// Labels written along one line, left to right, each centred on its own
// position (a tick): a label is moved inside the line's ends, and one that
// would come closer than a gap to the label before it is left out. The
// horizontal plot axes thin their tick labels this way, and so does any
// other scale whose labels can crowd together on a short line.
#pragma once

class PlotLabelRow {
public:
    // A line from `min` to `max` (pixels) whose labels keep `gap` pixels
    // apart.
    PlotLabelRow(float min, float max, float gap);

    // The next label, `width` pixels wide, centred at `centre`: its left
    // edge, moved so that the label lies inside the line (a label wider than
    // the line starts at its left end). False when that left edge comes
    // before the right edge of the last label placed plus the gap: the label
    // is left out and the row stays as it was, as it does for a position or
    // width that is not a finite number. Labels are taken in increasing
    // order of their centres.
    bool Place(float centre, float width, float* left);

private:
    float _min, _max, _gap;
    float _free;  // the first position the next label may start at
};
