// The riding manoeuvres: waypoint lists in the wave's own coordinates, relative to where the
// manoeuvre began, and the weighted table the riding state draws the next one from.
#pragma once

#include <cstdint>

struct ManeuverStep {
    int32_t kind;       // 0 a waypoint, 1 the end of the list
    float du;           // crest coordinate relative to the manoeuvre's start
    float vn;           // travel coordinate in units of the wave's radius
    uint32_t frame;     // animation frame to show at the waypoint
    int32_t shotLevel;  // 0 none; 1 a slow-motion shot from ThrashLevel 1, 2 only at ThrashLevel 2
};

struct ManeuverRow {
    const char* name;
    int32_t rideSide;  // non-zero: waves ridden towards +u; 0: towards -u
    float ageMin, ageMax;
    float speedMin, speedMax;
    float angleMin, angleMax;
    float headingMin, headingMax;  // of heading + pi/2, in [-pi, pi]
    float weight;
    const ManeuverStep* steps;  // closed by an end entry; null ends the table
};

namespace maneuver {
inline constexpr float kPi = 3.14159265358979f;
inline constexpr ManeuverStep kEnd{1, 0, 0, 0, 0};
inline constexpr ManeuverStep NormalFrontsideBottomTurn[] = {
    {0, 0.5f, 0, 800, 0}, {0, 2, 1, 875, 0}, {0, 3.5f, 0, 950, 0}, kEnd};
inline constexpr ManeuverStep NormalBacksideBottomTurn[] = {
    {0, -0.5f, 0, 1220, 0}, {0, -2, 1, 1275, 0}, {0, -3.5f, 0, 1350, 0}, kEnd};
inline constexpr ManeuverStep GoofeeUpsAndDowns[] = {
    {0, 0.5f, 0, 1220, 0}, {0, 1.5f, -0.4f, 1275, 0}, {0, 3, 0, 1350, 0}, kEnd};
inline constexpr ManeuverStep GoofeeDownsAndUps[] = {
    {0, 0.5f, 0, 1420, 0}, {0, 1.5f, 0.8f, 1475, 0}, {0, 3, 0, 1550, 0}, kEnd};
inline constexpr ManeuverStep RegularUpsAndDowns[] = {
    {0, -0.5f, 0, 1220, 0}, {0, -1.5f, -0.4f, 1275, 0}, {0, -3, 0, 1350, 0}, kEnd};
inline constexpr ManeuverStep RegularDownsAndUps[] = {
    {0, -0.5f, 0, 1420, 0}, {0, -1.5f, 0.8f, 1475, 0}, {0, -3, 0, 1550, 0}, kEnd};
inline constexpr ManeuverStep GoofeeRoundHouseTurn[] = {{0, 2.5f, -0.7f, 1600, 0},
                                                        {0, 3.5f, -0.4f, 1650, 2},
                                                        {0, 2.5f, 1, 1700, 0},
                                                        {0, 1, 0, 1720, 0},
                                                        {0, 0, -0.7f, 1750, 1},
                                                        {0, 0, 0, 1800, 0},
                                                        kEnd};
inline constexpr ManeuverStep RegularRoundHouseTurn[] = {
    {0, -3, -0.5f, 1700, 0}, {0, -4, -0.4f, 1750, 0}, {0, -3, 1, 1760, 0}, {0, 0, 0, 1800, 0}, kEnd};
inline constexpr ManeuverStep GoofeeOffTheTop[] = {
    {0, 0.5f, 0, 1800, 0}, {0, 2, -0.4f, 1870, 0}, {0, 4, -0.6f, 1890, 1}, {0, 3, 0, 1950, 0}, kEnd};
inline constexpr ManeuverStep RegularOffTheTop[] = {{0, 0.5f, 0, 1800, 0},  {0, 1, -0.4f, 1870, 0},
                                                    {0, 2, -0.6f, 1890, 1}, {0, 1.5f, -0.2f, 1920, 0},
                                                    {0, 1, 0, 1950, 0},     kEnd};
}  // namespace maneuver

// Rows 0-9 are drawn from; row 10 only ends the table. Speed 0..50 and face angle -10..10 in
// every row.
inline constexpr ManeuverRow ManeuverTable[11] = {
    {"Normal Frontside Bottom Turn", 1, -100, 100, 0, 50, -10, 10, 0, maneuver::kPi / 8, 1,
     maneuver::NormalFrontsideBottomTurn},
    {"Goofee Ups and Downs", 1, -13, 100, 0, 50, -10, 10, 0, maneuver::kPi, 0.3f,
     maneuver::GoofeeUpsAndDowns},
    {"Goofee Downs and Ups", 1, -13, 100, 0, 50, -10, 10, 0, maneuver::kPi, 0.3f,
     maneuver::GoofeeDownsAndUps},
    {"Goofee RoundHouse Turn", 1, -100, -3, 0, 50, -10, 10, 0, maneuver::kPi, 0.1f,
     maneuver::GoofeeRoundHouseTurn},
    {"Goofee Off The Top", 1, -100, -3, 0, 50, -10, 10, 0, maneuver::kPi, 0.5f, maneuver::GoofeeOffTheTop},
    {"Normal Backside Bottom Turn", 0, -100, 100, 0, 50, -10, 10, -maneuver::kPi / 8, 0, 1,
     maneuver::NormalBacksideBottomTurn},
    {"Regular Ups and Downs", 0, -13, 100, 0, 50, -10, 10, -maneuver::kPi, 0, 0.3f,
     maneuver::RegularUpsAndDowns},
    {"Regular Downs and Ups", 0, -13, 100, 0, 50, -10, 10, -maneuver::kPi, 0, 0.3f,
     maneuver::RegularDownsAndUps},
    {"Regular RoundHouse Turn", 0, -100, -3, 0, 50, -10, 10, -maneuver::kPi, 0, 1,
     maneuver::RegularRoundHouseTurn},
    {"Regular Off The Top", 0, -100, 100, 0, 50, -10, 10, 0, maneuver::kPi, 0.5f, maneuver::RegularOffTheTop},
    {"End Mark", 0, -100, 100, 0, 50, -10, 10, -maneuver::kPi, maneuver::kPi, 1, nullptr},
};
inline constexpr int kManeuverRowsDrawn = 10;
// Ridden when no row suits.
inline constexpr const ManeuverStep* DefaultManeuver = maneuver::RegularRoundHouseTurn;
