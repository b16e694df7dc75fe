/*
 * CcdFollower.c - example decision module: follow the guide line with the picture
 * of a CCD camera.
 *
 * Made for the sample car Car/CCD128x32.kcf.  For another car, change the numbers
 * under "Geometry of the sample car" below.
 *
 * Build (the program's build does this for you, into the Judgement folder):
 *     cc -std=c11 -shared -fPIC -O2 -I sdk -o CcdFollower.so CcdFollower.c -lm
 *
 * ---------------------------------------------------------------------------------
 * The camera
 *
 * Car frame, millimetres: X to the car's right, Y forwards, origin at the centre of
 * the body (the car is 400 mm long, so its front edge is at Y = 200).
 *
 * The camera sits on the front bumper, 150 mm high, and looks ahead and down.  It
 * sees a trapezoid of the ground, wider far away than close by, as a camera does:
 *
 *          (-300, 650) +-----------------------+ (300, 650)     row 0 (far)
 *                       \                     /
 *                        \                   /
 *              (-150, 250) +---------------+ (150, 250)         row 31 (near)
 *
 * The picture has 128 columns and 32 rows: ccdData[row * ccdWidth + column], one
 * grey level per pixel, 255 for white track and 0 for the black line.  Column 0 is
 * the left edge, column 127 the right edge; the middle of every row is straight
 * ahead of the car (X = 0).
 *
 * Perspective: every row is a line across the car at one distance, but the rows are
 * not evenly spaced.  For a row at depth v (0 at the picture's top edge, 1 at its
 * bottom edge), with k = far width / near width - 1 (here 1):
 *     Y = (FAR_Y + (NEAR_Y * (1 + k) - FAR_Y) * v) / (1 + k * v)
 *     X = (2 * u - 1) * FAR_HALF_WIDTH / (1 + k * v)   for a column at u (0 left, 1 right)
 * So the top rows are 25 mm apart, the bottom ones only 6 mm.
 *
 * ---------------------------------------------------------------------------------
 * The call
 *
 * Judge is called once per simulation step (every 10 ms of simulated time unless
 * the step is changed), after the car has moved and the picture has been taken.
 * speed is the motor's speed in rpm (this module does not need it).  On entry
 * *motor and *steer hold the commands in force; a cell left unwritten keeps its
 * command.
 *
 * *motor  0..65535 = 0..the motor's rated voltage.  The sample cars' motor turns at
 *         about 3000 rpm at full voltage, which on 40 mm wheels is 6.3 m/s.
 * *steer  32768 is (almost exactly) straight ahead; larger values steer left, smaller
 *         ones right; 65535 and 0 ask for the largest angle, 40 degrees.  The servo
 *         turns the wheels at only 30 degrees per second, so do not drive too fast.
 *
 * The commands take effect from the next step: the motor needs a few steps to
 * reach its new speed, and the servo starts turning in the next step.
 *
 * Reset is called when a run starts afresh (after the module, a track or a car has
 * been loaded, and when the user stops a run): forget what the last run left in
 * the module's variables.
 *
 * ---------------------------------------------------------------------------------
 * The method
 *
 * 1. In every row, find the line: the middle of its dark pixels.  Turn that pixel
 *    into a point (x, y) on the ground with the formulas above.
 * 2. Each such point asks for the circle that is tangent to the car's heading and
 *    passes through it ("pure pursuit"): curvature 2 * x / (x * x + y * y).  Take
 *    the mean over the rows that see the line.
 * 3. With the front wheels at angle a, the centre of this car drives on a circle of
 *    radius WheelBase / tan(a): that gives the wheel angle.
 * 4. When no row sees the line, steer hard towards the side it was last seen on.
 * 5. Slow down while the wheels still have far to turn.  The servo is slow (30
 *    degrees per second): where the line swings from one side to the other, as in
 *    the S-bend of Path/SBend.kpf, the wheels need a second to follow, and at full
 *    speed the car would leave the line meanwhile.  The module cannot read the
 *    wheels' angle, so it follows the servo itself: every call the wheels turn
 *    towards the last command by at most 30 degrees/s x 10 ms.  While they are more
 *    than LAG_FULL_SPEED_DEG from the angle asked for, the drive drops towards
 *    SLOW_COMMAND; on a steady curve the wheels keep up and the car drives at full
 *    speed.  With the line lost, it drives slowly too.
 *
 * Things to try without recompiling (the parameters FastCommand, SlowCommand,
 * SteerGain and Dark, see ReadParams): a higher FastCommand (at 14000 the sample car
 * still laps every sample track); slowing down already when the far rows show the
 * line bending away; using the speed argument to hold a speed instead of a voltage.
 */
#include <math.h>

#include "kurvino2_judge.h"

/* Geometry of the sample car (see above). */
#define FAR_Y_MM 650.0
#define NEAR_Y_MM 250.0
#define FAR_HALF_WIDTH_MM 300.0
#define NEAR_HALF_WIDTH_MM 150.0
#define WHEEL_BASE_MM 190.0
#define MAX_STEER_DEG 40.0 /* the servo's largest angle */
/* How far the servo turns the wheels in one call: 30 degrees per second for one step of
   10 ms.  A longer step lets the wheels turn further than this estimate, which only
   makes the module slow down more than it needs to. */
#define SERVO_DEG_PER_CALL 0.3

/* A pixel darker than this is taken for the line. */
#define DARK 128

/* Speed (step 5): full speed while the wheels are within LAG_FULL_SPEED_DEG of the angle
   asked for, slow from LAG_SLOW_DEG on, in between in proportion. */
#define FAST_COMMAND 10500 /* 16 % of the rated voltage: about 1 m/s */
#define SLOW_COMMAND 2000  /* 3 %: about 0.2 m/s */
#define LAG_FULL_SPEED_DEG 2.0
#define LAG_SLOW_DEG 10.0

static const double Pi = 3.14159265358979;

/* The module's memory between calls: the last curvature asked for (1/mm), whose sign
   tells on which side the line was last seen (positive: right), and where the wheels
   are now by the module's own count (degrees, positive = left). */
static double LastCurvature;
static double WheelAngle;

/* The values the user may tune without recompiling ("决策参数" on the simulation page,
   or kurvino2-cli run --param NAME=VALUE).  They are read in Reset, so that the table
   shows them as soon as the module is loaded, and in every call, so that a change
   applies while the car drives.  With nothing set they are the defaults above. */
static double FastCommand, SlowCommand, SteerGain, Dark;

static void ReadParams(void) {
  FastCommand = K2Param("FastCommand", FAST_COMMAND);
  SlowCommand = K2Param("SlowCommand", SLOW_COMMAND);
  SteerGain = K2Param("SteerGain", 1.0);
  Dark = K2Param("Dark", DARK);
}

/* The value limited to low..high. */
static double Limit(double value, double low, double high) {
  return value < low ? low : value > high ? high : value;
}

/* The steering cell's value for a front-wheel angle in degrees (positive = left). */
static unsigned short SteerCommand(double degrees) {
  double cell = 32767.5 * (1.0 + degrees / MAX_STEER_DEG);
  return (unsigned short)(Limit(cell, 0, 65535) + 0.5);
}

/* Step 5: the drive for how far the wheels are from the angle asked for. */
static unsigned short DriveCommand(double angle, int seen) {
  double lag = fabs(angle - WheelAngle);
  /* 0 for full speed, 1 for slow. */
  double slow = seen ? (lag - LAG_FULL_SPEED_DEG) / (LAG_SLOW_DEG - LAG_FULL_SPEED_DEG) : 1;
  slow = Limit(slow, 0, 1);
  return (unsigned short)(Limit(FastCommand - (FastCommand - SlowCommand) * slow, 0, 65535) + 0.5);
}

/* The middle column of the dark pixels of one row, or -1 when the row has none. */
static double LineColumn(const unsigned char *row, int width) {
  long sum = 0;
  int count = 0;
  for (int column = 0; column < width; ++column) {
    if (row[column] < Dark) {
      sum += column;
      ++count;
    }
  }
  return count > 0 ? (double)sum / count : -1;
}

/* Steps 1 and 2: the mean curvature over the rows that see the line, which *rows counts. */
static double MeanCurvature(const unsigned char *ccdData, int width, int height, int *rows) {
  const double k = FAR_HALF_WIDTH_MM / NEAR_HALF_WIDTH_MM - 1;
  double sum = 0;
  *rows = 0;
  for (int row = 0; row < height; ++row) {
    double column = LineColumn(ccdData + (long)row * width, width);
    if (column < 0) continue;
    double u = (column + 0.5) / width; /* 0 at the left edge, 1 at the right edge */
    double v = (row + 0.5) / height;   /* 0 at the far edge, 1 at the near edge */
    double x = (2 * u - 1) * FAR_HALF_WIDTH_MM / (1 + k * v);
    double y = (FAR_Y_MM + (NEAR_Y_MM * (1 + k) - FAR_Y_MM) * v) / (1 + k * v);
    sum += 2 * x / (x * x + y * y);
    ++*rows;
  }
  return *rows > 0 ? sum / *rows : 0;
}

void Judge(int speed, const unsigned char *lightData, unsigned short lightCount,
           const unsigned char *ccdData, int ccdWidth, int ccdHeight, unsigned short *motor,
           unsigned short *steer) {
  (void)speed; /* this module sets a voltage and needs no feedback */
  (void)lightData;
  (void)lightCount;

  ReadParams();
  int rows = 0;
  double curvature =
      ccdWidth > 0 && ccdHeight > 0 ? MeanCurvature(ccdData, ccdWidth, ccdHeight, &rows) : 0;
  double angle;
  if (rows > 0) {
    LastCurvature = curvature;
    /* Step 3.  The line to the right (x > 0) needs a right turn: a negative angle. */
    angle = SteerGain * (-atan(WHEEL_BASE_MM * curvature) * 180 / Pi);
    K2Plot("curvature_per_m", curvature * 1000); /* not plotted while the line is lost */
  } else {
    /* Step 4: lost it; turn back towards where it was. */
    angle = LastCurvature > 0 ? -MAX_STEER_DEG : MAX_STEER_DEG;
  }
  angle = Limit(angle, -MAX_STEER_DEG, MAX_STEER_DEG);
  *steer = SteerCommand(angle);
  *motor = DriveCommand(angle, rows > 0);
  /* The servo turns the wheels towards the new command from the next step on. */
  WheelAngle += Limit(angle - WheelAngle, -SERVO_DEG_PER_CALL, SERVO_DEG_PER_CALL);
  /* What the module computed, for the chart "变量曲线" (K2Plot). */
  K2Plot("rows_seen", rows);
  K2Plot("target_deg", angle);
  K2Plot("wheel_deg", WheelAngle);
}

/* Called when a run is reset (after loading, and on Stop): forget the old line; the
   wheels stand straight. */
void Reset(void) {
  LastCurvature = 0;
  WheelAngle = 0;
  ReadParams();
}
