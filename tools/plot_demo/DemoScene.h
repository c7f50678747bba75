// The plots drawn by plot_demo: a channel spectrum with level ticks, markers
// and the number format, a sub-spectrum, a constellation and a cumulative
// histogram, fed with synthetic data that changes every frame.
#pragma once

#include <vector>

class DemoScene {
public:
    DemoScene();
    // Draws one frame of the scene into the current GUI frame.
    void Draw();

private:
    void Update();
    std::vector<double> freq_, level_;
    std::vector<float> sub_, iq_i_, iq_q_, snr_;
    unsigned seed_ = 1;
    int frame_ = 0;
};
