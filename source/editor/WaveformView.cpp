#include "WaveformView.h"

WaveformView::WaveformView (TovarinAudioProcessor& owner)
    : processor (owner)
{
}

void WaveformView::update()
{
    repaint();
}
