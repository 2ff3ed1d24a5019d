import { render } from 'preact';

function App() {
  return <div class="app" />;
}

render(<App />, document.getElementById('root')!);
