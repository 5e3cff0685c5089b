#include "WaveformView.h"

WaveformView::WaveformView (TovarinAudioProcessor& owner)
    : processor (owner)
{
}
