// Number rules shared by the UI plug-in and the media manager: half-up
// rounding in single and double precision and the millimetre/inch
// conversions.
#pragma once

// Rounds a non-negative value half up to `decimals` decimals (1, 2 or 3;
// any other count rounds to a whole number). Negative values and NaN give 0.
// The scaled product is computed in single precision and truncated before
// rounding, so 2.675 at two decimals gives 2.68 (2.675f * 1000 is exactly
// 2675). A product beyond the 32-bit range counts as the largest one.
float RoundHalfUp(float value, int decimals);

// The same rule with the product and the division in double precision, so
// 1.005 at two decimals gives 1.0 (1.005 * 1000 is 1004.99... in double).
double RoundHalfUpDouble(double value, int decimals);

// |mm| * 10 / 254 in single precision, rounded half up to two decimals,
// with the sign of mm put back.
float MillimetresToInches(float mm);

// |inches| * 254 / 10 in single precision, rounded half up to one decimal,
// with the sign of inches put back.
float InchesToMillimetres(float inches);

// Whether a value shown in inches (two decimals) still shows the stored
// millimetres, so that the stored value is kept rather than converted back
// with the loss of the inch rounding.
bool KeepsStoredMillimetres(float inches, float storedMm);
