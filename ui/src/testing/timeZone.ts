// Sets the process time zone for local-day cases; Node reads TZ again whenever it changes.
declare const process: { env: Record<string, string | undefined> };

const initial = process.env.TZ;

export function setTimeZone(zone: string | undefined): void {
  if (zone === undefined) delete process.env.TZ;
  else process.env.TZ = zone;
}

export function restoreTimeZone(): void {
  setTimeZone(initial);
}
