import { render } from 'preact';
import { ReviewScreen } from './screen/ReviewScreen';

render(<ReviewScreen />, document.getElementById('root')!);
