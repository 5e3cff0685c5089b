/*
 * Writes numbers as editor text in three fixed forms.
 */
#include "NumberForms.h"

#include <locale>
#include <sstream>

juce::String NumberForms::oneDecimal (float value)
{
    return juce::String (value, 1);
}

juce::String NumberForms::defaultForm (double value)
{
    std::ostringstream stream;
    // The classic locale keeps the decimal point whatever the global locale is.
    stream.imbue (std::locale::classic());
    stream << value;
    return stream.str();
}

juce::String NumberForms::percent (float fraction)
{
    return juce::String (juce::roundToInt (fraction * 100.0f));
}
