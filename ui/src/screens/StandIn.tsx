// A placeholder for a screen that is not built yet: its name and the inputs it was given.
function describe(value: unknown): string {
  if (typeof value === 'function') return 'function';
  if (value === undefined) return 'undefined';
  return JSON.stringify(value);
}

export function StandIn({ name, inputs }: { name: string; inputs: Record<string, unknown> }) {
  const entries = Object.entries(inputs);
  return (
    <section data-screen={name} aria-label={name}>
      <h1 style={{ margin: 0 }}>{name}</h1>
      {entries.length > 0 && (
        <dl>
          {entries.map(([key, value]) => (
            <div key={key} data-input={key}>
              <dt>{key}</dt>
              <dd>{describe(value)}</dd>
            </div>
          ))}
        </dl>
      )}
    </section>
  );
}
