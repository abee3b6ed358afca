// The screens of the window. This placeholder is replaced by the real screens.
export function App() {
  return <main>Quenmarrow</main>;
}
