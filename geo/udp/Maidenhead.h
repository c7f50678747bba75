// Maidenhead grid locators to geographic coordinates.
//
// A locator is read in pairs: field (letters A..R), square (digits),
// sub-square (letters A..X), extended square (digits) and a fifth pair of
// letters; even positions carry longitude, odd positions latitude. A locator
// shorter than ten characters is completed from "LL55LL55LL", which puts it
// near the middle of its square. No state is kept: safe on any thread.
#pragma once

// Degrees east (-180..180) of the locator's point; 0.0 for a text longer
// than ten characters (and for null).
double LocatorToLongitude(const char* locator);

// Degrees north (-90..90) of the locator's point; 0.0 for a text longer
// than ten characters (and for null).
double LocatorToLatitude(const char* locator);
