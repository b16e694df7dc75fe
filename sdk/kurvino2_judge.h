/*
 * kurvino2_judge.h - the interface of a Kurvino2 decision module.
 *
 * A decision module is your control program for the car: a shared library (.so)
 * that exports the two functions declared below, with C linkage and exactly these
 * names.  Build it for example with
 *
 *     cc -shared -fPIC -O2 -o MyJudge.so MyJudge.c
 *
 * (a C++ module includes this header too, so both functions get C linkage), put it
 * into the Judgement folder of the program and choose it on the simulation page, or
 * pass it to "kurvino2-cli run --judge MyJudge.so".
 *
 * ---------------------------------------------------------------------------------
 * When the functions are called
 *
 * Judge is called once per simulation step, after the car has moved, the sensors
 * have been read and the simulated time has advanced by the step (10 to 10000 ms).
 * The commands it leaves in the two cells are applied at once, drive first, then
 * steering; they take effect from the next step: the motor's voltage changes
 * immediately but its speed follows over the next steps, and the servo starts
 * turning towards the new angle in the next step.
 *
 * Reset is called whenever the simulator resets its run state while your module is
 * loaded: right after the module has been loaded, after a track or a car has been
 * loaded, and when the user stops a run.  It is not called on Start, on Pause, when
 * a paused run continues, or after a failed Judge call.  Use it to reinitialise
 * your own state (integrators, counters, remembered line positions).
 *
 * Both functions are called from one thread, one call at a time, never re-entrantly;
 * the module needs no locking.  Global variables keep their values between calls
 * and between runs, except for what Reset reinitialises.
 *
 * ---------------------------------------------------------------------------------
 * Where the module runs
 *
 * The module is loaded into a process of its own, kurvino2-judge-host, not into the
 * simulator.  To the module every call is still a plain C function call.
 *
 * - Whatever the module prints on stdout and stderr reaches the user (the log of
 *   the simulation page; the terminal's stderr with kurvino2-cli).  stdout is line
 *   buffered and both streams are flushed after every call.  Text not ended by a
 *   newline may be lost if the module crashes.
 * - Each call must return within the timeout: 2 seconds unless changed
 *   (kurvino2-cli run --judge-timeout MS).
 * - These make the step fail: an invalid memory access or another processor fault,
 *   abort(), an uncaught C++ exception, exit(), and not returning within the
 *   timeout.  The run then stops with an error message.  Whatever the module wrote
 *   into *motor and *steer before it failed is applied all the same.
 * - After an uncaught C++ exception the module stays loaded, with its global state.
 *   After any other failure its process is ended; the next call starts a new one
 *   and loads the module afresh (static initialisers run again, global variables
 *   start from their initial values) WITHOUT calling Reset.
 * - A failure inside Reset is reported like a module that cannot be loaded, and the
 *   module is unloaded.
 * - Leave standard input, and file descriptors you did not open yourself, alone.
 *
 * ---------------------------------------------------------------------------------
 * The sandbox
 *
 * Modules are shared between students, so by default the host confines the module
 * before loading it (settings file: [Rules] SandboxModules=1; the options dialog's
 * "规则" page).  The module runs in a process of its own that sees no other process
 * of the machine, has no network, and can write only in its own folder.
 *
 * A module MAY:
 * - compute, allocate memory up to 2 GiB of address space, start threads (about 250
 *   at once, the host's own included), read the clock;
 * - read any file the user may read;
 * - create, read and write files in its OWN FOLDER, which is also its working folder:
 *   ModuleFiles/NAME/ in the program's data folder, NAME the module's file name
 *   without ".so" (build/bin/ModuleFiles/MyJudge/ for MyJudge.so; an installed copy:
 *   ~/.local/share/Kurvino2/ModuleFiles/MyJudge/).  fopen("log.txt", "w") writes
 *   there.  Files grow to at most 1 GiB (a larger write fails with EFBIG);
 * - print on stdout and stderr (control characters are shown as \xHH text: a module
 *   cannot drive the user's terminal).
 * A module may NOT (the call stops the module; the message names the call, for
 * instance "socket(AF_UNIX)" or "ioctl(TIOCSTI)"):
 * - open any socket, network or local (AF_UNIX: no X server, no session bus);
 *   socketpair is allowed;
 * - start processes (fork, vfork, exec); leave its process group or session (setsid,
 *   setpgid); enter namespaces (unshare, setns); mount file systems;
 * - touch other processes: ptrace, process_vm_readv/writev, pidfd calls, signals to
 *   any process but its own;
 * - change its parent-death signal (prctl PR_SET_PDEATHSIG): it ends with the
 *   simulator, always;
 * - take memory outside its address space: memfd_create, System V shared memory
 *   (shmget);
 * - load kernel programs or monitors (bpf, perf_event_open, userfaultfd), use the
 *   kernel key store, use io_uring, or change the filter;
 * - have the kernel signal others for it (fcntl F_SETOWN, F_SETOWN_EX, F_SETSIG),
 *   change another process's limits (prlimit with a pid), or type into a terminal
 *   (ioctl TIOCSTI, TIOCLINUX).
 * Refused without stopping the module (the call fails, errno EACCES or EROFS):
 * writing any file outside its own folder (the program folder, the settings, other
 * modules, /tmp, /dev/shm), reading the memory of processes outside the sandbox.
 * The kernel reports a stopped call to the host directly: a module can neither catch
 * nor fake the report.  No core dumps; no capabilities, and no way to gain privileges
 * (no_new_privs).  Where the user's hard limits are lower than the sandbox's, the
 * lower ones hold.
 * Where the system does not let an ordinary user create namespaces, the host keeps
 * the filter, the limits and the write restriction (Landlock) but the module can see
 * the user's other processes; the first line of the module's output says so.
 * The readings and the picture live in memory sealed against writes: even mprotect
 * cannot make them writable.  The host's whole process group is ended when the run
 * ends or the module is unloaded, so nothing the module left behind keeps running.
 * A trusted module that needs more can be run without the sandbox: untick the
 * option, or "kurvino2-cli run --no-sandbox".
 *

 * ---------------------------------------------------------------------------------
 * Judge's arguments
 *
 * speed       current speed of the drive motor in revolutions per minute, rounded
 *             to the nearest integer; never negative.
 * lightData   one byte per photoelectric sensor, in the order of the car's sensor
 *             list: 0 = the sensor sees the black guide line, 255 = only white
 *             track; continuous sensors give values in between, growing with the
 *             distance from the line.  NULL when lightCount is 0; do not read it
 *             then.
 * lightCount  number of bytes at lightData (the number of photoelectric sensors),
 *             0 to 65535.
 * ccdData     the CCD picture: ccdWidth x ccdHeight grey levels, one byte per pixel,
 *             rows from the top row (the far side of the sensed area) down, each row
 *             from left to right: byte index = row * ccdWidth + column.  255 is
 *             white track, 0 the black guide line.  NULL when the car has no CCD
 *             sensor; do not read it then.
 * ccdWidth    pixels per row; 0 when the car has no CCD sensor.
 * ccdHeight   number of rows; 0 when the car has no CCD sensor.
 * motor       drive command cell, read and write.  On entry it holds the command in
 *             force: 0 = no drive, 65535 = full rated voltage; the motor's target
 *             voltage is motor / 65535 times its rated voltage.  After a reset it
 *             holds 0.
 * steer       steering command cell, read and write.  On entry it holds the command
 *             in force.  0 asks for the largest angle to the right (clockwise),
 *             65535 the largest to the left (counter-clockwise); the target
 *             front-wheel angle is MaxSteerAngle * (2 * steer / 65535 - 1) degrees.
 *             32767 and 32768 lie one step either side of straight ahead; after a
 *             reset the cell holds 32768.
 *
 * Every 16-bit value is a valid command.  A cell the module does not write keeps
 * the command in force.
 *
 * Buffers: lightData and ccdData are read-only (writing to them is a processor
 * fault) and valid only during the call: do not keep a pointer to them after Judge
 * returns, and never free them.  motor and steer, too, are valid only during the
 * call.
 * ---------------------------------------------------------------------------------
 * Parameters and variables (optional)
 *
 *     double K2Param(const char *name, double defaultValue);
 *     void   K2Plot(const char *name, double value);
 *
 * K2Param gives a value the user sets without recompiling: in the table "决策参数"
 * of the simulation page (also while the car drives), or with
 * "kurvino2-cli run --param NAME=VALUE".  Its first call registers the parameter (in
 * Reset, in Judge, or in a static initialiser) with the default given; every call
 * returns the value the user set, else that first default (a later call's
 * defaultValue does not change it).  A value the user changes is returned from the module's next
 * call to K2Param on: read your gains in every Judge call and they can be tuned while
 * the car drives.  The value is passed exactly: K2Param("Kp", 0.8) returns 0.8 when
 * the user set nothing.
 *
 * K2Plot gives one sample of a variable for this step: the chart "变量曲线" draws it,
 * the record's companion file keeps it (as a float), the replay shows it again and
 * "export-csv" adds a column for it.  The last value plotted in a Judge call is the
 * step's value; a variable not plotted in a step has no value in that step.  Values
 * need not be finite (NaN and infinities are kept as such).  Calls outside Judge are
 * ignored.
 *
 * Names: 1 to 31 characters, ASCII letters, digits and '_'.  A module has at most 64
 * parameters and 16 variables.  A bad name, or one beyond those counts, is ignored
 * (K2Param then returns defaultValue) and said once in the module's output.
 *
 * Nothing extra is linked: the simulator's host provides both functions.  Build the
 * same source for the real car with KURVINO2_FOR_CAR defined (cc -DKURVINO2_FOR_CAR
 * ...): K2Param then returns defaultValue and K2Plot does nothing, with no call left.
 *
 *     void Judge(int speed, const unsigned char *lightData, unsigned short lightCount,
 *                const unsigned char *ccdData, int ccdWidth, int ccdHeight,
 *                unsigned short *motor, unsigned short *steer)
 *     {
 *         double kp = K2Param("Kp", 0.8);
 *         double error = LinePosition(lightData, lightCount);
 *         K2Plot("error", error);
 *         ...
 *     }
 *
 * Both functions are for the thread that Judge and Reset run on.
 */
#ifndef KURVINO2_JUDGE_H
#define KURVINO2_JUDGE_H

#if defined(__GNUC__)
#define KURVINO2_JUDGE_EXPORT __attribute__((visibility("default")))
#else
#define KURVINO2_JUDGE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One decision per simulation step; see above. */
KURVINO2_JUDGE_EXPORT void Judge(int speed, const unsigned char *lightData,
                                 unsigned short lightCount, const unsigned char *ccdData,
                                 int ccdWidth, int ccdHeight, unsigned short *motor,
                                 unsigned short *steer);

/* Reinitialises the module's own state when the simulator resets a run. */
KURVINO2_JUDGE_EXPORT void Reset(void);

#ifdef KURVINO2_FOR_CAR
/* On the car: the defaults, and no plotting. */
static inline double K2Param(const char *name, double defaultValue) {
  (void)name;
  return defaultValue;
}
static inline void K2Plot(const char *name, double value) {
  (void)name;
  (void)value;
}
#else
/* A parameter the user sets without recompiling; see above. */
double K2Param(const char *name, double defaultValue);
/* One sample of a variable for this step; see above. */
void K2Plot(const char *name, double value);
#endif

#ifdef __cplusplus
}
#endif

#endif /* KURVINO2_JUDGE_H */
