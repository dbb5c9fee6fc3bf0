/*
 * Splits a signature's trusted comment into fields, keeping the file names and at most one signing
 * time, and turns such times back into text. The constructor alone fills the object. Both text
 * forms are static and go through formatted, which takes the date from civilFrom. Parsing refuses
 * a time past latestTime, while formatting clamps to it.
 */
#include "core/TrustedComment.h"

namespace torvix
{

namespace
{
std::optional<juce::int64> timeFrom(const juce::String& digits)
{
    // At most twelve digits: no leading sign, no overflow, nothing past the year 9999.
    if (digits.isEmpty() || digits.length() > 12 || !digits.containsOnly("0123456789"))
        return std::nullopt;
    const auto seconds = digits.getLargeIntValue();
    // Twelve digits can still reach 999999999999, so the length check alone does not keep the year
    // within 9999.
    return seconds <= TrustedComment::latestTime ? std::optional<juce::int64>(seconds) : std::nullopt;
}

struct Civil
{
    juce::int64 year;
    int month, day, hour, minute, second;
};

// The proleptic Gregorian calendar, counted in eras of 400 years from 0000-03-01, so that the leap day
// ends each year of the count.
Civil civilFrom(juce::int64 secondsSince1970)
{
    // Needs a time of 0 or more, which formatted ensures: division truncates towards zero, so a
    // negative time would give a negative second of the day.
    const auto days = secondsSince1970 / 86400;
    const auto secondOfDay = static_cast<int>(secondsSince1970 % 86400);
    // 719468 days lie between 0000-03-01 and 1970-01-01. For 1767225600, days is 20454 and
    // fromEra0 739922, which gives era 5 and dayOfEra 9437.
    const auto fromEra0 = days + 719468;
    const auto era = fromEra0 / 146097;
    const auto dayOfEra = fromEra0 - era * 146097;
    // Leap days are taken out before dividing by 365, or late days would spill into the next year:
    // 9437 - 6 = 9431 gives year 25, and dayOfYear is then 306.
    const auto yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const auto dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months from March on have 153 days. Day 306 gives month 10 from March, so day 1 of
    // January.
    const auto monthFromMarch = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const auto month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    // January and February close a year counted from March, so they belong to the next calendar
    // year: 25 + 2000 + 1 = 2026.
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0),
            month,
            day,
            secondOfDay / 3600,
            secondOfDay / 60 % 60,
            secondOfDay % 60};
}

juce::String twoDigits(int value)
{
    return juce::String(value).paddedLeft('0', 2);
}

juce::String formatted(juce::int64 secondsSince1970, const char* between, const char* after)
{
    const auto time = civilFrom(juce::jlimit<juce::int64>(0, TrustedComment::latestTime, secondsSince1970));
    return juce::String(time.year).paddedLeft('0', 4) + "-" + twoDigits(time.month) + "-" +
           twoDigits(time.day) + between + twoDigits(time.hour) + ":" + twoDigits(time.minute) + ":" +
           twoDigits(time.second) + after;
}
} // namespace

TrustedComment::TrustedComment(const juce::String& comment)
{
    juce::StringArray timestamps;
    // No quote characters are set, so a file name with a space is cut there. Repeated separators
    // give empty fields, which match neither prefix.
    for (const auto& field : juce::StringArray::fromTokens(comment, " \t", ""))
    {
        if (field.startsWith("file:"))
            files.add(field.fromFirstOccurrenceOf("file:", false, false));
        else if (field.startsWith("timestamp:"))
            timestamps.add(field.fromFirstOccurrenceOf("timestamp:", false, false));
    }
    if (timestamps.size() == 1)
        signingTime = timeFrom(timestamps[0]);
}

juce::String TrustedComment::asText(juce::int64 secondsSince1970)
{
    return formatted(secondsSince1970, " ", " UTC");
}

juce::String TrustedComment::asIso8601(juce::int64 secondsSince1970)
{
    return formatted(secondsSince1970, "T", "Z");
}

} // namespace torvix
