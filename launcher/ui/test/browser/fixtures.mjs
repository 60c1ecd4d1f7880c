// Replies of a launcher with a supported disc; tests change what they need.

export const ISO = 'C:\\Games\\manhunt.iso';

export function defaultConfig() {
  return {
    paths: { iso: ISO, dataDir: '', cacheDir: '' },
    theme: { preset: 'ember', colors: {} },
    rememberWindowState: true,
    graphics: { fullscreen: false, windowScale: 2, aspect: '4:3', smooth: true, vsync: true, frameRate: 30, fpsCounter: false },
  };
}

export const idleStatus = () => ({
  kind: null, active: false, failed: false, cancelled: false, message: '',
  step: null, done: null, total: null, detail: null, startedAt: null, exitCode: null,
});

export const supportedDisc = () => ({
  volumeId: 'SLUS_20827', boot2: 'cdrom0:\\SLUS_208.27;1', version: '1.02', videoMode: 'NTSC',
  elfSha1: '0123456789abcdef0123456789abcdef01234567',
  game: { title: 'Manhunt', region: 'USA', serial: 'SLUS_208.27' }, problems: [],
});

const CHECK_IDS = ['disc', 'space', 'ghidra', 'java', 'recompiler', 'ps2recomp', 'msvc', 'build'];

export function checks({ built = true, failing = {} } = {}) {
  return CHECK_IDS.map((id) => {
    const f = failing[id];
    const state = f ? f.state ?? 'error' : id === 'build' && !built ? 'warn' : 'ok';
    return {
      id,
      title: `${id[0].toUpperCase()}${id.slice(1)} check`,
      state,
      detail: f?.detail ?? `${id} looks fine`,
      neededFor: f?.neededFor ?? (id === 'build' ? 'run' : 'prepare'),
    };
  });
}

export function replies(overrides = {}) {
  return {
    bootstrap: {
      firstRun: false, appVersion: '0.1.0', buildId: 'dev', config: defaultConfig(),
      configPath: 'C:\\Users\\me\\AppData\\Local\\osprey\\launcher-config.json',
      defaults: { dataDir: 'C:\\Users\\me\\AppData\\Local\\osprey\\data', cacheDir: 'C:\\Users\\me\\AppData\\Local\\osprey\\cache', base: 'C:\\Users\\me\\AppData\\Local\\osprey', portable: false },
      osprey: { Ok: 'C:\\Program Files\\osprey\\osprey.exe' }, notice: null, status: idleStatus(),
    },
    hardware_info: { gpu: 'NVIDIA GeForce RTX 4070', vendorId: 4318, vramBytes: 12884901888, logicalCores: 16, os: 'Windows 11 Pro 23H2 (build 22631)', driver: '31.0.15.5222' },
    inspect_iso: supportedDisc(),
    system_checks: checks(),
    list_memcards: {
      dir: 'C:\\Users\\me\\AppData\\Local\\osprey\\data\\memcards\\SLUS_208.27', exists: true,
      saves: [{ name: 'BASLUS-20827MH01', files: 3, bytes: 58368, modified: 1766300000000 }],
    },
    save_config: null,
    open_folder: null,
    start_process: null,
    stop_process: null,
    process_status: idleStatus(),
    ...overrides,
  };
}

export function withBoot(changes, overrides = {}) {
  const r = replies(overrides);
  r.bootstrap = { ...r.bootstrap, ...changes };
  return r;
}
